// The per-bubble numbers of the rasteriser: the clipped pixel box of the disc, the lens and rim
// constants, and the fold limits and offset of the input layer. The symbols (e, rp, ri, R2, ri2,
// band, blur, ...) are explained in effect/simulation/README.md, with the rest of the model.
#pragma once

#include <cstdint>
#include <optional>

#include "host/pf_types.h"
#include "raster/bubble_copy.h"
#include "raster/frame_geometry.h"

namespace spumora {

// Inclusive pixel bounds within the output world.
struct PixelBox {
  int32_t x_lo;
  int32_t x_hi;
  int32_t y_lo;
  int32_t y_hi;
};

struct BubbleSetup {
  double pxc;  // centre in output pixels
  double pyc;
  PixelBox box;
  double R2;    // squared outer radius, layer space
  double ri2;   // signed square of the rim's inner radius
  double inv;   // 1 / R2, reused for q
  double lens;  // -inv for liquid, +inv for metal
  double band;  // 1 / (R2 - ri2): rim fade per unit of d2
  double blur;  // metal sampling radius per unit of d2
  double Wmax;  // fold limits of the input, layer space
  double Hmax;
  double offx;  // output world to input world, layer space
  double offy;
};

// Nothing, when the bubble is too small to draw or its disc misses the output.
std::optional<BubbleSetup> SetUpBubble(const FrameGeometry& geometry, const BubbleCopy& copy,
                                       bool liquid, const PF_EffectWorld& input,
                                       const PF_EffectWorld& output);

}  // namespace spumora
