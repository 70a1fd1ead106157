// Bringing an effect instance to a frame as one in-order pass from frame 0 would leave it. The
// effect integrates Bubble Speed and Wobble Frequency frame by frame, and a frame reached from the
// frame before it can differ from the same frame integrated from time 0 when those controls are
// animated; so every frame between the instance's last frame and the wanted one is rendered, in
// order, through the same host path, only into one pixel of a one-pixel layer: the integration
// runs as it would for the whole frame, and almost nothing is drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "minihost/host.h"

namespace spumora::bridge {

// Where an instance stands in the in-order pass: the frame it renders next without catch-up.
// A fresh instance (or one after sequence re-set-up) stands at frame 0; frames before 0 draw
// nothing and leave the effect's cache alone, so they never move it.
struct PassPosition {
  int32_t next_frame = 0;
};

struct CatchUpOutcome {
  PF_Err result = PF_Err_NONE;  // the effect's error, if any
  int32_t frame = 0;            // the frame that failed or where it stopped
  std::string message;          // the effect's message with its error
  bool stopped = false;         // keep_going answered false
  bool ok() const { return result == PF_Err_NONE && !stopped; }
};

// The frames catch-up renders before `frame`: those from 0 (from where the instance stands when
// that is not past `frame`) up to the frame before it.
int64_t CatchUpFrames(const PassPosition& position, int32_t frame);

// After `frame` was rendered at its own time on the instance.
void FrameRendered(PassPosition& position, int32_t frame);

// The layer catch-up renders draw from: one transparent pixel at `depth`.
minihost::World CatchUpLayer(minihost::Depth depth);

// Brings the instance to `frame`: renders the frames CatchUpFrames counts, in order, with
// `settings` at frame f's time f x frame_step, and moves `position` to `frame`. An instance that
// stands past `frame` is first set up afresh (sequence re-set-up) and catches up from frame 0.
// The region requested by `settings` is replaced by the layer's one pixel. keep_going(done,
// total) is asked before each frame; false stops there and leaves `position` at that frame.
// After an effect error the cache is as the failed frame left it: start again from a fresh
// PassPosition after re-set-up.
using KeepGoing = std::function<bool(int64_t done, int64_t total)>;
CatchUpOutcome CatchUp(minihost::Instance& instance, const minihost::World& catch_up_layer,
                       const minihost::RenderSettings& settings, int32_t frame_step,
                       PassPosition& position, int32_t frame, const KeepGoing& keep_going = {});

}  // namespace spumora::bridge
