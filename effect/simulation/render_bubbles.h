// The per-frame bubble renderer, one instantiation per pixel depth.
#pragma once

#include "host/render_context.h"

template <class Pixel>
PF_Err RenderBubbles(RenderContext& context);
