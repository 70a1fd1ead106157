// The render itself, once the plan is made: the layer, an instance with the controls set for each
// thread, the frames rendered with a progress display.
#pragma once

#include "minihost/host.h"
#include "renderer/exit_status.h"
#include "renderer/render_plan.h"

// Throws RenderFailure for every outcome but success, Ctrl-C included.
void RunRender(minihost::Host& host, RenderPlan plan);
