// The host side of one MainEntry call. The callbacks carry no user pointer beyond the effect
// reference, and some (handles, AcquireSuite) not even that, so the host keeps the frame of the
// call in progress on this thread; the effect reference handed to the effect is the frame's
// address, which lets every callback that receives it check that it is the current call's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/pf_interface.h"
#include "minihost/host_state.h"

namespace minihost {

class ParamTable;
class World;

// What the two calls of one frame's render share: the worlds and the pre-render's checkouts.
struct RenderJob {
  const World* input = nullptr;
  World* output = nullptr;
  std::vector<int32_t> layer_checkouts;  // checkout ids granted in pre-render
  std::function<PF_Err(int32_t, int32_t)> const* on_progress = nullptr;
  std::function<PF_Err()> const* on_read = nullptr;
  std::vector<std::pair<int32_t, int32_t>>* progress_calls = nullptr;
  bool offer_world_suite = true;
  bool offer_look_suite = true;
  bool offer_run_sampling_suite = true;
  bool offer_drawn_extent_suite = true;
};

struct CallFrame {
  Host::State& host;
  const ParamTable* params = nullptr;  // null outside an effect instance
  ParamTable* registering = nullptr;   // set only during parameter set-up
  RenderJob* job = nullptr;            // null outside a render
  // The layer frame rate of the call, from its in_data, for timing parameter check-outs.
  uint32_t time_scale = 0;
  int32_t local_time_step = 0;
};

CallFrame* CurrentFrame();

// Makes `frame` the current call's frame on this thread for the scope's lifetime.
class FrameScope {
 public:
  explicit FrameScope(CallFrame& frame);
  ~FrameScope();
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;

 private:
  CallFrame* previous_;
};

// Counts a call on the current frame's host and, for callbacks that receive one, checks the
// effect reference. Null when there is no call in progress on this thread or the reference is
// not the current call's (the latter recorded as misuse); the call must then refuse.
CallFrame* EnterCall(HostCall call, PF_ProgPtr effect_ref);
CallFrame* EnterCallWithoutReference(HostCall call);

// The fault plan that decides this call, if one fires and changes its answer.
std::optional<FaultPlan> FiredFault(CallFrame& frame, HostCall call,
                                    const char* suite_name = nullptr);

// Records a misuse line "<call>: <what>" on the frame's host.
void RecordMisuse(CallFrame& frame, HostCall call, const std::string& what);

}  // namespace minihost
