// The per-frame bubble renderer, one instantiation per pixel depth.
#pragma once

#include "host/render_context.h"

namespace spumora {

template <class Pixel>
PF_Err RenderBubbles(RenderContext& context);

}  // namespace spumora
