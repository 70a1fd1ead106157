// Rendering the plan's frames on several threads, each on an effect instance of its own. The
// threads take the frames in increasing order, each the next one not yet started, so every
// instance only ever moves forward: before a frame, catch-up (bridge/catch_up.h) brings it there
// through the frames other threads took, and every frame has the pixels of one in-order pass from
// frame 0 whichever thread renders it. A thread reads each frame's layer, renders it and writes its
// files. A failure or Ctrl-C stops the frames in flight (and catch-up) at their next progress
// report and starts no new ones; frames already written stay.
#pragma once

#include <memory>
#include <vector>

#include "bridge/effect_driver.h"
#include "minihost/host.h"
#include "renderer/clip_output.h"
#include "renderer/exit_status.h"
#include "renderer/layer_source.h"
#include "renderer/options/progress_display.h"
#include "renderer/render_plan.h"

using EffectDrivers = std::vector<std::unique_ptr<spumora::bridge::EffectDriver>>;

// Fresh instances for the threads to render on, each with the plan's controls.
// Throws RenderFailure when the effect refuses to set one up.
EffectDrivers InstancesFor(minihost::Host& host, const RenderPlan& plan, int count);

// Throws RenderFailure for the first frame that failed, or kExitInterrupted after Ctrl-C.
// A clip output (`clip`) receives every frame; the frames it holds are those written.
void RenderFrames(EffectDrivers& instances, const LayerSource& layers, const RenderPlan& plan,
                  render_options::ProgressDisplay& progress, ClipOutput* clip = nullptr);
