// The float box mean for boxes of a few pixels, summed in double straight from the pixels.
//
// The table's sums are differences of running sums over the whole world: their rounding error
// grows with everything above and to the left of the box, and a large value anywhere there can
// swamp a small box's sum. Summed from its own pixels, a box's error depends only on its own
// few values (each float is exact in double), so its mean is at least as close to the exact one
// and usually the nearest float to it. A new layer (a plate sequence, a video) then needs no
// table either, which at 1920 x 1080 is 66 MB written every frame.
//
// The order of additions is fixed, the same in both forms: each row of each rectangle (a run
// across by a run down) summed left to right, the rows' sums top to bottom, each rectangle's sum
// weighted and added to the total, the runs down outer and the runs across inner. A non-finite
// pixel gives a non-finite mean, as the pixels' own sums do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/pf_types.h"
#include "minihost/sampling/area_table_mean.h"
#include "minihost/sampling/box_mean_divide.h"
#include "minihost/sampling/sampler_simd.h"
#include "minihost/sampling/sampling_channels.h"

#if MINIHOST_SSE2_SAMPLERS
#include <emmintrin.h>
#endif

namespace minihost {

// Boxes of up to this many cells are summed from the pixels; larger ones read the table.
inline constexpr int64_t kFloatPixelSumCells = 256;

inline int64_t FloatBoxCells(const AxisCover& x, const AxisCover& y) {
  const auto cells = [](const AxisCover& cover) {
    return int64_t{cover.runs[size_t(cover.count - 1)].end} - cover.runs[0].begin;
  };
  return cells(x) * cells(y);
}

inline bool ScalarFloatBoxMean(const PF_EffectWorld& world, const AxisCover& x, const AxisCover& y,
                               PF_PixelFloat& out, int64_t max_cells = kFloatPixelSumCells) {
  if (FloatBoxCells(x, y) > max_cells) return false;
  std::array<double, 4> total{};
  for (int32_t j = 0; j < y.count; ++j) {
    const CellRun& ry = y.runs[size_t(j)];
    std::array<std::array<double, 4>, 3> runs{};
    for (int32_t row = ry.begin; row < ry.end; ++row) {
      const PF_PixelFloat* pixels = &PixelAt<PF_PixelFloat>(world, 0, row);
      for (int32_t i = 0; i < x.count; ++i) {
        const CellRun& rx = x.runs[size_t(i)];
        const PF_PixelFloat& first = pixels[rx.begin];
        std::array<double, 4> row_sum{first.alpha, first.red, first.green, first.blue};
        for (int32_t column = rx.begin + 1; column < rx.end; ++column) {
          const PF_PixelFloat& p = pixels[column];
          row_sum[0] += double(p.alpha);
          row_sum[1] += double(p.red);
          row_sum[2] += double(p.green);
          row_sum[3] += double(p.blue);
        }
        for (size_t c = 0; c < 4; ++c) runs[size_t(i)][c] += row_sum[c];
      }
    }
    for (int32_t i = 0; i < x.count; ++i) {
      // Both weights are at most 65536, so their product is exact in double.
      const auto weight = static_cast<double>(x.runs[size_t(i)].weight * ry.weight);
      for (size_t c = 0; c < 4; ++c) total[c] += weight * runs[size_t(i)][c];
    }
  }
  const double extent = static_cast<double>(x.extent) * static_cast<double>(y.extent);
  out = MeanPixel<PF_PixelFloat>(total[0], total[1], total[2], total[3], extent);
  return true;
}

#if MINIHOST_SSE2_SAMPLERS
// ScalarFloatBoxMean with each pixel's channels in two registers of doubles, (alpha, red) and
// (green, blue): the same additions in the same order, lane by lane.
inline bool FloatBoxMeanLanes(const PF_EffectWorld& world, const AxisCover& x, const AxisCover& y,
                              PF_PixelFloat& out, int64_t max_cells = kFloatPixelSumCells) {
  if (FloatBoxCells(x, y) > max_cells) return false;
  __m128d total_low = _mm_setzero_pd();
  __m128d total_high = _mm_setzero_pd();
  for (int32_t j = 0; j < y.count; ++j) {
    const CellRun& ry = y.runs[size_t(j)];
    __m128d runs_low[3] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
    __m128d runs_high[3] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
    for (int32_t row = ry.begin; row < ry.end; ++row) {
      const PF_PixelFloat* pixels = &PixelAt<PF_PixelFloat>(world, 0, row);
      for (int32_t i = 0; i < x.count; ++i) {
        const CellRun& rx = x.runs[size_t(i)];
        const __m128 first = _mm_loadu_ps(&pixels[rx.begin].alpha);
        __m128d low = _mm_cvtps_pd(first);
        __m128d high = _mm_cvtps_pd(_mm_movehl_ps(first, first));
        for (int32_t column = rx.begin + 1; column < rx.end; ++column) {
          const __m128 p = _mm_loadu_ps(&pixels[column].alpha);
          low = _mm_add_pd(low, _mm_cvtps_pd(p));
          high = _mm_add_pd(high, _mm_cvtps_pd(_mm_movehl_ps(p, p)));
        }
        runs_low[i] = _mm_add_pd(runs_low[i], low);
        runs_high[i] = _mm_add_pd(runs_high[i], high);
      }
    }
    for (int32_t i = 0; i < x.count; ++i) {
      const __m128d weight = _mm_set1_pd(static_cast<double>(x.runs[size_t(i)].weight * ry.weight));
      total_low = _mm_add_pd(total_low, _mm_mul_pd(weight, runs_low[i]));
      total_high = _mm_add_pd(total_high, _mm_mul_pd(weight, runs_high[i]));
    }
  }
  const double extent = static_cast<double>(x.extent) * static_cast<double>(y.extent);
  const __m128d divisor = _mm_set1_pd(extent);
  const __m128 means = _mm_movelh_ps(_mm_cvtpd_ps(_mm_div_pd(total_low, divisor)),
                                     _mm_cvtpd_ps(_mm_div_pd(total_high, divisor)));
  _mm_storeu_ps(&out.alpha, means);
  return true;
}
#endif

// The form the sampler takes. False, with `out` untouched, for a box of more than `max_cells`
// cells.
inline bool FloatBoxMean(const PF_EffectWorld& world, const AxisCover& x, const AxisCover& y,
                         PF_PixelFloat& out, int64_t max_cells = kFloatPixelSumCells) {
#if MINIHOST_SSE2_SAMPLERS
  return FloatBoxMeanLanes(world, x, y, out, max_cells);
#else
  return ScalarFloatBoxMean(world, x, y, out, max_cells);
#endif
}

}  // namespace minihost
