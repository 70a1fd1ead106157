// One OpenFX instance of the effect: its parameter and clip handles, and a pool of stand-in
// effect instances, each standing somewhere in the in-order pass. A render takes the free one
// standing nearest below its frame (or makes one), catches it up reading every control at each
// earlier frame's time from the host, renders, and gives it back; so any order, any number of
// threads and any instance give the in-order pass's frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/effect_driver.h"
#include "bridge/frame_time.h"
#include "minihost/host.h"
#include "ofx/host_suites.h"
#include "ofx/ofx_api.h"

namespace spumora::ofx {

struct ControlHandle {
  int32_t index;  // the effect's parameter index
  OfxParamHandle param;
  bool choice;
  bool whole;  // a whole-number parameter (read as int)
  bool integrated;
  std::string name;  // the parameter's, for messages
  int32_t choices;   // a choice's number of options
  double valid_min;  // a number's range as the effect registers it
  double valid_max;
};

class EffectInstance {
 public:
  // Raises std::runtime_error naming what the host did not give.
  explicit EffectInstance(OfxImageEffectHandle handle);
  ~EffectInstance();
  EffectInstance(const EffectInstance&) = delete;
  EffectInstance& operator=(const EffectInstance&) = delete;

  OfxStatus Render(OfxPropertySetHandle in_args);
  OfxStatus RegionsOfInterest(OfxPropertySetHandle in_args, OfxPropertySetHandle out_args);
  // A parameter changed: frames already passed may now integrate differently.
  void ParamsChanged() { ++generation_; }
  // Lets the idle effect instances go, with their frames' memory (the host is short of memory).
  void Purge();

 private:
  struct Slot;
  struct Frame;
  std::unique_ptr<Slot> Take(int32_t frame);
  void Give(std::unique_ptr<Slot> slot);
  // Render's steps: each says what is wrong, or nothing.
  std::string FrameAndRate(const Props& args, Frame& frame) const;
  std::string Layouts(const Props& args, OfxPropertySetHandle source, OfxPropertySetHandle output,
                      Frame& frame) const;
  std::string Settings(const Props& args, Frame& frame) const;
  OfxStatus RenderOn(Slot& slot, const Frame& frame);
  bridge::EffectAnswer ContinuePass(Slot& slot, const Frame& frame);
  bridge::EffectAnswer RenderFrame(Slot& slot, const Frame& frame);
  OfxStatus Failed(Slot& slot, const bridge::EffectAnswer& answer);
  OfxStatus Refuse(const std::string& why) const;

  OfxImageEffectHandle handle_;
  OfxImageClipHandle source_ = nullptr;
  OfxImageClipHandle output_ = nullptr;
  std::vector<ControlHandle> controls_;
  OfxParamHandle shutter_ = nullptr;
  std::unique_ptr<minihost::Host> host_;
  std::atomic<uint64_t> generation_{0};
  std::mutex pool_mutex_;
  std::vector<std::unique_ptr<Slot>> free_;
};

}  // namespace spumora::ofx
