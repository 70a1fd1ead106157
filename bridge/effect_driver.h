// One effect instance as every front end drives it. The driver owns the instance, where it stands
// in the in-order pass from frame 0 (catch_up.h) and the pass its sums belong to; it sets the
// instance up (again, after a refusal), catches it up to a frame when that is worth it, renders,
// and restarts the pass from frame 0 when its sums no longer hold: a parameter or rate change, or
// a failed frame. A front end adds only its host's side on top: its calls, its pixels, its
// messages, with what the effect answered worded the same everywhere (AnswerText).
//
// A driver is used by one thread at a time; front ends that render on several threads keep one
// driver per thread (or a pool of them).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/catch_up.h"
#include "minihost/host.h"

namespace spumora::bridge {

// What the effect answered one command.
struct EffectAnswer {
  PF_Err result = PF_Err_NONE;
  std::string command;   // what was answered: "frame 12", "sequence set-up", ...
  std::string message;   // the effect's own message with its error, if any
  bool stopped = false;  // catch-up only: keep_going answered false (not an error)
  bool ok() const { return result == PF_Err_NONE && !stopped; }
};

// "the effect answered frame 12 with error 7: its message" (without a message, no colon).
std::string AnswerText(std::string_view command, PF_Err result, std::string_view message = {});
std::string AnswerText(const EffectAnswer& answer);

class EffectDriver {
 public:
  // Holds no instance of the host's effect until SetUp. The host outlives the driver.
  explicit EffectDriver(minihost::Host& host);
  ~EffectDriver();
  EffectDriver(const EffectDriver&) = delete;
  EffectDriver& operator=(const EffectDriver&) = delete;

  // Makes an instance when there is none: parameter set-up, then sequence set-up. An instance
  // that refuses either (no memory for its cache) is let go, so the next call tries again. A new
  // instance stands at frame 0 and holds the values SetParam gave (else the controls' defaults).
  EffectAnswer SetUp();
  // There is a set-up instance.
  bool ready() const { return instance_ != nullptr; }
  // Only when ready(): its registration and results, for a front end's own use.
  minihost::Instance& instance() { return *instance_; }

  // Sets a control for every render from now on, on this instance and any that replaces it. Not
  // while rendering. Indices past the registered controls are the look controls (LookControls).
  // An index that is neither raises std::out_of_range (here, or at the SetUp that makes the
  // instance).
  void SetParam(int32_t index, minihost::ParamValue value);

  const PassPosition& position() const { return position_; }
  // The pass the instance's sums belong to, as the front end numbers its passes (0 at first).
  uint64_t generation() const { return generation_; }

  // Starts the pass again from frame 0 as pass `generation`: sequence re-set-up, unless the
  // instance has rendered nothing since it was set up. An instance that refuses is let go (the
  // next SetUp makes another); without an instance this is SetUp.
  EffectAnswer Restart(uint64_t generation);
  EffectAnswer Restart() { return Restart(generation_); }

  // Brings the instance to `frame` through the frames before it (CatchUp), when that costs less
  // than the effect's own integration from time 0 or the integrated controls vary
  // (ShouldCatchUp); otherwise leaves it where it stands. `settings` are the frame's: their time
  // is replaced and their time_step is the frame step. keep_going is asked as CatchUp asks it.
  // After an error, Restart before rendering again.
  EffectAnswer CatchUpTo(int32_t frame, const minihost::RenderSettings& settings,
                         bool integrated_controls_vary, const KeepGoing& keep_going = {});

  // Renders `frame` of `layer` (at settings.current_time) into out.world; when the effect
  // succeeds, the instance stands after the frame. After an error, Restart before rendering
  // again. Only when ready().
  EffectAnswer Render(int32_t frame, const minihost::World& layer,
                      const minihost::RenderSettings& settings, minihost::RenderOutput& out);

 private:
  minihost::Host& host_;
  std::unique_ptr<minihost::Instance> instance_;
  std::map<int32_t, minihost::ParamValue> params_;  // what SetParam gave, by index
  PassPosition position_;
  uint64_t generation_ = 0;
  bool fresh_ = true;               // nothing rendered since set-up or re-set-up
  minihost::World catch_up_layer_;  // CatchUpLayer at the last catch-up's depth
};

}  // namespace spumora::bridge
