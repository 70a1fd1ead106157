// The render itself, once the plan is made: the layer, the controls set on the one instance, the
// frames rendered with a progress display.
#pragma once

#include "minihost/host.h"
#include "renderer/exit_status.h"
#include "renderer/render_plan.h"

// Throws RenderFailure for every outcome but success, Ctrl-C included.
void RunRender(minihost::Instance& instance, const RenderPlan& plan);
