#include "bridge/catch_up.h"

#include <algorithm>

namespace spumora::bridge {
namespace {

// The answer to the effect's first progress report in a catch-up frame. The effect writes its
// cache before it places the first bubble, so the bubbles still to come change nothing that the
// next frame reads, and stopping them saves their cost.
constexpr PF_Err kBubblesNotWanted = 0x43415443;

bool StandsPast(const PassPosition& position, int32_t frame) {
  return frame >= 0 && frame < position.next_frame;
}

}  // namespace

int64_t CatchUpFrames(const PassPosition& position, int32_t frame) {
  const int32_t from = StandsPast(position, frame) ? 0 : position.next_frame;
  return std::max<int64_t>(0, int64_t{frame} - from);
}

void FrameRendered(PassPosition& position, int32_t frame) {
  if (frame >= 0) position.next_frame = frame + 1;
}

minihost::World CatchUpLayer(minihost::Depth depth) { return minihost::World(depth, 1, 1); }

CatchUpOutcome CatchUp(minihost::Instance& instance, const minihost::World& catch_up_layer,
                       const minihost::RenderSettings& settings, int32_t frame_step,
                       PassPosition& position, int32_t frame, const KeepGoing& keep_going) {
  CatchUpOutcome outcome;
  if (StandsPast(position, frame)) {
    outcome.result = instance.SequenceResetup();
    outcome.frame = frame;
    if (outcome.result != PF_Err_NONE) return outcome;
    position = PassPosition{};
  }
  const int64_t total = CatchUpFrames(position, frame);
  minihost::RenderSettings step = settings;
  step.request.reset();
  step.on_progress = [](int32_t, int32_t) { return kBubblesNotWanted; };
  minihost::RenderOutput out;
  for (int64_t done = 0; done < total; ++done) {
    const int32_t f = position.next_frame;
    if (keep_going && !keep_going(done, total)) {
      outcome.stopped = true;
      outcome.frame = f;
      return outcome;
    }
    step.current_time = f * frame_step;
    instance.Render(catch_up_layer, step, out);
    if (out.result != PF_Err_NONE && out.result != kBubblesNotWanted) {
      outcome.result = out.result;
      outcome.frame = f;
      outcome.message = out.message;
      return outcome;
    }
    position.next_frame = f + 1;
  }
  return outcome;
}

}  // namespace spumora::bridge
