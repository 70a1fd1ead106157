// The per-call state of one render command: the call's records, its two worlds, the sampling
// suites it has acquired, and what it learned of the output's pixel format. It belongs to one
// call on one thread and is destroyed when the call returns.
#pragma once

#include "host/host_error.h"
#include "host/pf_interface.h"
#include "host/suite_cache.h"

namespace spumora {

struct RenderContext {
  RenderContext(PF_InData& in, PF_OutData& out, PF_EffectWorld* output_world)
      : in_data(in),
        out_data(out),
        output(output_world),
        suites(BasicSuiteOf(in)),
        high_quality(in.quality == PF_Quality_HI) {}

  PF_InData& in_data;
  PF_OutData& out_data;
  PF_EffectWorld* output;
  PF_EffectWorld* input = nullptr;
  SuiteCache suites;
  PF_PixelFormat pixel_format = PF_PixelFormat_INVALID;
  bool high_quality;

 private:
  static const SPBasicSuite& BasicSuiteOf(const PF_InData& in) {
    if (!in.pica_basicP) RaiseHostError(PF_Err_BAD_CALLBACK_PARAM);
    return *in.pica_basicP;
  }
};

}  // namespace spumora
