// The look controls that change a bubble's pixels: a tint mixed into the colour seen through the
// lens, and a bright crescent on the rim toward the light. Applied to a run after Shade, to the
// colour only; a frame without them never reaches this code.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "raster/bubble_setup.h"
#include "raster/depth_traits.h"
#include "raster/frame_geometry.h"
#include "raster/lens_run.h"

namespace spumora {

struct LookShading {
  float tint[3];      // red, green, blue, 0 to 1 of the full value
  float tint_amount;  // 0 (none) to 1 (the tint's colour)
  double rim;         // 0 (none) to 1: the crescent's strength
  double light_x;     // unit direction toward the light, y down
  double light_y;
};

// Where the crescent lies: the outer part of the disc (q from 0.55, full from 0.9 to the edge),
// on the side facing the light (the cosine of the angle to it, squared, none on the far side).
inline double RimWeight(double ox, double oy, double d2, double q, const LookShading& look) {
  if (q <= 0.55 || d2 <= 0.0) return 0.0;
  const double edge = std::min((q - 0.55) / 0.35, 1.0);
  const double facing = (ox * look.light_x + oy * look.light_y) / std::sqrt(d2);
  if (facing <= 0.0) return 0.0;
  return look.rim * edge * edge * facing * facing;
}

template <class Pixel>
void MixChannel(typename DepthTraits<Pixel>::Channel& c, float toward, float amount) {
  using T = DepthTraits<Pixel>;
  const float cf = static_cast<float>(c);
  // Exactly `toward` at 1; below it, never past `toward` nor back from it.
  const float v = amount >= 1.0f ? toward : cf + (toward - cf) * amount;
  c = T::FromFloat(std::max(v, 0.0f));
}

// py is the run's row, in output pixels.
template <class Pixel>
void ApplyLookRun(LensRun<Pixel>& run, const BubbleSetup& s, const FrameGeometry& geometry,
                  int32_t py, const LookShading& look) {
  using T = DepthTraits<Pixel>;
  const float full = static_cast<float>(T::kFull);
  const double oy = (py - s.pyc) * geometry.ly;
  for (size_t i = 0; i < size_t(run.count); ++i) {
    Pixel& p = run.samples[i];
    if (look.tint_amount > 0.0f) {
      MixChannel<Pixel>(p.red, look.tint[0] * full, look.tint_amount);
      MixChannel<Pixel>(p.green, look.tint[1] * full, look.tint_amount);
      MixChannel<Pixel>(p.blue, look.tint[2] * full, look.tint_amount);
    }
    if (look.rim <= 0.0) continue;
    const double d2 = run.d2[i];
    const double ox = (run.px[i] - s.pxc) * geometry.lx;
    const auto w = static_cast<float>(RimWeight(ox, oy, d2, d2 * s.inv, look));
    if (w <= 0.0f) continue;
    MixChannel<Pixel>(p.red, full, w);
    MixChannel<Pixel>(p.green, full, w);
    MixChannel<Pixel>(p.blue, full, w);
  }
}

}  // namespace spumora
