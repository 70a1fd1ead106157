// A control checked out from the host for the length of a scope: checked back in on leaving it
// unless the host refused the check-out (nothing was lent) or it was already checked in.
#pragma once

#include "host/pf_records.h"

namespace spumora {

class ParamCheckout {
 public:
  ParamCheckout(PF_InData& in_data, int32_t index, int32_t time, int32_t time_step,
                uint32_t time_scale);
  ~ParamCheckout();
  ParamCheckout(const ParamCheckout&) = delete;
  ParamCheckout& operator=(const ParamCheckout&) = delete;

  PF_Err checkout_result() const { return checkout_result_; }
  bool refused() const { return checkout_result_ != PF_Err_NONE; }
  // Valid only when the check-out was not refused.
  const PF_ParamDef& def() const { return def_; }

  // The host's check-in result; no check-in follows a refused check-out or a second call.
  PF_Err Checkin();

 private:
  PF_InData& in_data_;
  PF_ParamDef def_{};
  PF_Err checkout_result_;
  bool held_;
};

}  // namespace spumora
