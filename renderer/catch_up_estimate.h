// Frames far from 0 are reached through every frame before them (bridge/catch_up.h), which takes
// time in proportion to the distance. A command whose catch-up would take more than about a minute
// says so with an estimate before it starts, and goes on only with --yes or the user's yes at the
// terminal.
#pragma once

#include "minihost/host.h"
#include "renderer/render_plan.h"

// Throws RenderFailure (kExitUsage) when the user does not go on.
void ConfirmLongCatchUp(minihost::Host& host, const RenderPlan& plan);
