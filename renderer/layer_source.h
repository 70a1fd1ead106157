// The layer the effect is applied to, as the host hands it over: the input image (or the built-in
// card) at the render depth, box-averaged to the render resolution.
#pragma once

#include "minihost/world.h"
#include "renderer/render_plan.h"

// Throws RenderFailure: kExitInputUnreadable for an image that cannot be read.
minihost::World LoadLayer(const RenderPlan& plan);
