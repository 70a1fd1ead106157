// The per-frame bubble renderer, one instantiation per pixel depth.
//
// It is the one part of simulation/ that reads the host (the controls, the cache, the clear,
// progress) and drives the rasteriser; the rest of the folder is arithmetic on plain values. It
// lives here rather than in render/ because the effect's layout gives this folder the frame: its
// geometry, its time integration and its bubble loop, with the renderer that runs them. render/
// above it keeps the call frame alone: the rectangles, the worlds, the pixel format and the one
// depth dispatch that picks an instantiation.
#pragma once

#include "host/render_context.h"

namespace spumora {

template <class Pixel>
PF_Err RenderBubbles(RenderContext& context);

}  // namespace spumora
