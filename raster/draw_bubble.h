// DrawBubble: one bubble drawn into the output as a lens over the input layer.
// (Declaration of the contract; the definition lives beside it.)
#pragma once

#include "host/render_context.h"
#include "raster/frame_geometry.h"

// v folded into [0, P] as mirrored copies of period 2P; P > 0.
double MirrorFold(double v, double P);

// `over` is the depth's compositing operator, called as over(src, dst, out).
template <class Pixel, class Over>
void DrawBubble(RenderContext& context, const FrameGeometry& geometry, double r, double xc,
                double yc, int32_t shading, bool liquid, double m, const PF_EffectWorld& input,
                PF_EffectWorld& output, Over over);
