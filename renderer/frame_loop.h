// Rendering the plan's frames on several threads against one effect instance: each thread takes
// the next frame not yet started, reads its layer, renders it and writes its files. A failure or
// Ctrl-C stops the frames in flight at their next progress report and starts no new ones; frames
// already written stay.
#pragma once

#include "minihost/host.h"
#include "renderer/exit_status.h"
#include "renderer/layer_source.h"
#include "renderer/options/progress_display.h"
#include "renderer/render_plan.h"

// Throws RenderFailure for the first frame that failed, or kExitInterrupted after Ctrl-C.
void RenderFrames(minihost::Instance& instance, const LayerSource& layers, const RenderPlan& plan,
                  render_options::ProgressDisplay& progress);
