// A run of box means at the integer depths in one call: each box's mean the bits of the area
// sample of that box alone (the same spans, the same forms), without a call, its checks and its
// count a box. The spans of a stretch of boxes are formed first, apart from the sums.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "host/pf_run_sampling_suite.h"
#include "host/pf_types.h"
#include "minihost/sampling/area_table_mean.h"
#include "minihost/sampling/deep_window_mean.h"
#include "minihost/sampling/narrow_box_mean.h"
#include "minihost/sampling/sampler_simd.h"
#include "minihost/sampling/sampling_channels.h"

namespace minihost {

namespace box_run {

// Boxes whose spans are formed before any of them is summed.
inline constexpr size_t kStretch = 64;

// The spans of boxes [0, count) on both axes.
inline void SpanBoxes(const PF_EffectWorld& world, const PF_Fixed* x, const PF_Fixed* y,
                      const SpumoraBoxRadii* radii, size_t count, AxisSpan* across,
                      AxisSpan* down) {
  for (size_t i = 0; i < count; ++i) {
    across[i] = SpanAxis(x[i], radii[i].x_radius, world.width);
    down[i] = SpanAxis(y[i], radii[i].y_radius, world.height);
  }
}

}  // namespace box_run

// dst[i] is the mean over `world` of the box of centre (x[i], y[i]) and radii radii[i], for i
// below count, as NarrowBoxMean gives it or, for a box it declines, other_box(across, down,
// dst[i]), which returns PF_Err_NONE or an error and leaves its pixel alone on an error. A box
// that fails is left as it was and the run goes on; the result is the last failure, or
// PF_Err_NONE.
// Flattened: every form's sums and the mean's division are inlined into the one loop (as
// AreaSample inlines them into its call).
template <class Pixel, class OtherBox>
[[gnu::flatten]] PF_Err BoxMeanRun(const PF_EffectWorld& world, const PF_Fixed* x,
                                   const PF_Fixed* y, const SpumoraBoxRadii* radii, size_t count,
                                   Pixel* dst, OtherBox&& other_box) {
  PF_Err result = PF_Err_NONE;
  AxisSpan across[box_run::kStretch];
  AxisSpan down[box_run::kStretch];
  for (size_t start = 0; start < count; start += box_run::kStretch) {
    const size_t n = std::min(box_run::kStretch, count - start);
    box_run::SpanBoxes(world, x + start, y + start, radii + start, n, across, down);
    for (size_t i = 0; i < n; ++i) {
      Pixel& out = dst[start + i];
      if (NarrowBoxMean(world, across[i], down[i], out)) continue;
      const PF_Err err = other_box(across[i], down[i], out);
      if (err != PF_Err_NONE) result = err;
    }
  }
  return result;
}

}  // namespace minihost
