// The float box mean for boxes of a few pixels, summed in double straight from the pixels.
//
// The table's sums are differences of running sums over the whole world: their rounding error
// grows with everything above and to the left of the box, and a large value anywhere there can
// swamp a small box's sum. Summed from its own pixels, a box's error depends only on its own
// few values (each float is exact in double), so its mean is at least as close to the exact one
// and usually the nearest float to it. A new layer (a plate sequence, a video) then needs no
// table either, which at 1920 x 1080 is 66 MB written every frame.
//
// Two forms, each with a scalar twin of the same additions in the same order, chosen by the
// box's size alone: boxes of up to 8 columns by window (FloatWindowMean, below), the others by
// runs (FloatBoxMean): each row of each rectangle (a run across by a run down) summed left to
// right, the rows' sums top to bottom, each rectangle's sum weighted and added to the total, the
// runs down outer and the runs across inner. A non-finite pixel gives a non-finite mean, as the
// pixels' own sums do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/pf_types.h"
#include "minihost/sampling/area_table_mean.h"
#include "minihost/sampling/box_mean_divide.h"
#include "minihost/sampling/sampler_simd.h"
#include "minihost/sampling/sampling_channels.h"
#include "minihost/sampling/small_box_mean.h"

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

// Boxes of up to kFloatWindowColumns columns, metal's commonest, summed down the box a column at
// a time, with no branch on the box's width: each pixel times its row's weight (exact in double:
// a weight of at most 2^16 times a float's 24 bits), added down each column from the top; then
// each column's sum times its column's weight, added from the left. The order differs from
// FloatBoxMean's, and so may the last bits; each box takes one form, fixed by its size.
inline constexpr int32_t kFloatWindowColumns = 8;

// A cell's weight on its axis, in 1/65536 of a pixel.
inline double SpanCellWeight(const AxisSpan& span, int32_t cell) {
  const int32_t first = cell == 0 ? span.first_shortfall : 0;
  const int32_t last = cell == span.cells - 1 ? span.last_shortfall : 0;
  return double(65536 - first - last);
}

inline bool FloatWindowFits(const AxisSpan& x, const AxisSpan& y) {
  return x.cells <= kFloatWindowColumns && int64_t{x.cells} * y.cells <= kFloatPixelSumCells;
}

inline void ScalarFloatWindowMean(const PF_EffectWorld& world, const AxisSpan& x, const AxisSpan& y,
                                  PF_PixelFloat& out) {
  std::array<std::array<double, 4>, kFloatWindowColumns> columns{};
  for (int32_t row = 0; row < y.cells; ++row) {
    const double weight = SpanCellWeight(y, row);
    const PF_PixelFloat* pixels = &PixelAt<PF_PixelFloat>(world, x.first, y.first + row);
    for (int32_t c = 0; c < x.cells; ++c) {
      const PF_PixelFloat& p = pixels[c];
      columns[size_t(c)][0] += weight * double(p.alpha);
      columns[size_t(c)][1] += weight * double(p.red);
      columns[size_t(c)][2] += weight * double(p.green);
      columns[size_t(c)][3] += weight * double(p.blue);
    }
  }
  std::array<double, 4> total{};
  for (int32_t c = 0; c < x.cells; ++c) {
    const double weight = SpanCellWeight(x, c);
    for (size_t k = 0; k < 4; ++k) total[k] += weight * columns[size_t(c)][k];
  }
  const double extent = static_cast<double>(x.extent) * static_cast<double>(y.extent);
  out = MeanPixel<PF_PixelFloat>(total[0], total[1], total[2], total[3], extent);
}

#if MINIHOST_SSE2_SAMPLERS
namespace float_window {

// Four columns' sums down the box from `top`, each in two registers, (alpha, red) and
// (green, blue).
struct ColumnSums {
  __m128d low[4];
  __m128d high[4];
};

inline ColumnSums SumColumnsDown(const unsigned char* top, int32_t rowbytes, const AxisSpan& y) {
  ColumnSums sums;
  for (int32_t c = 0; c < 4; ++c) sums.low[c] = sums.high[c] = _mm_setzero_pd();
  for (int32_t row = 0; row < y.cells; ++row, top += rowbytes) {
    const __m128d weight = _mm_set1_pd(SpanCellWeight(y, row));
    const auto* pixels = reinterpret_cast<const float*>(top);
    for (int32_t c = 0; c < 4; ++c) {
      const __m128 p = _mm_loadu_ps(pixels + 4 * c);
      sums.low[c] = _mm_add_pd(sums.low[c], _mm_mul_pd(weight, _mm_cvtps_pd(p)));
      sums.high[c] =
          _mm_add_pd(sums.high[c], _mm_mul_pd(weight, _mm_cvtps_pd(_mm_movehl_ps(p, p))));
    }
  }
  return sums;
}

}  // namespace float_window

// ScalarFloatWindowMean over whole windows of four pixels, or of eight in two passes of four (so
// the registers hold one pass's sums), which the caller has checked lie inside the world's
// memory. The columns beyond the box are masked to +0 once weighted, whatever their pixels hold
// (NaN, an infinity); the twin leaves them out, the same thing, since a total that starts at +0
// is never -0, and adding +0 to it changes nothing.
inline void FloatWindowMeanLanes(const PF_EffectWorld& world, const AxisSpan& x, const AxisSpan& y,
                                 PF_PixelFloat& out) {
  const auto* top =
      reinterpret_cast<const unsigned char*>(&PixelAt<PF_PixelFloat>(world, x.first, y.first));
  __m128d total_low = _mm_setzero_pd(), total_high = _mm_setzero_pd();
  for (int32_t first = 0; first < x.cells; first += 4) {
    const float_window::ColumnSums sums = float_window::SumColumnsDown(
        top + first * int32_t(sizeof(PF_PixelFloat)), world.rowbytes, y);
    for (int32_t c = 0; c < 4; ++c) {
      const bool inside = first + c < x.cells;
      const __m128d keep = inside ? _mm_castsi128_pd(_mm_set1_epi32(-1)) : _mm_setzero_pd();
      const __m128d weight = _mm_set1_pd(inside ? SpanCellWeight(x, first + c) : 0.0);
      total_low = _mm_add_pd(total_low, _mm_and_pd(keep, _mm_mul_pd(weight, sums.low[c])));
      total_high = _mm_add_pd(total_high, _mm_and_pd(keep, _mm_mul_pd(weight, sums.high[c])));
    }
  }
  const double extent = static_cast<double>(x.extent) * static_cast<double>(y.extent);
  const __m128d divisor = _mm_set1_pd(extent);
  const __m128 means = _mm_movelh_ps(_mm_cvtpd_ps(_mm_div_pd(total_low, divisor)),
                                     _mm_cvtpd_ps(_mm_div_pd(total_high, divisor)));
  _mm_storeu_ps(&out.alpha, means);
}
#endif

// The window form for every box of up to kFloatWindowColumns columns and kFloatPixelSumCells
// cells, false (with `out` untouched) for others. The choice rests on the box's size alone, as
// the forms' bits do: where the windows would leave the world's memory, the scalar twin sums the
// same box with the same bits.
inline bool FloatWindowMean(const PF_EffectWorld& world, const AxisSpan& x, const AxisSpan& y,
                            PF_PixelFloat& out) {
  if (!FloatWindowFits(x, y)) return false;
#if MINIHOST_SSE2_SAMPLERS
  if (WindowInsideWorld<PF_PixelFloat>(world, x, y, x.cells <= 4 ? 4 : 8)) {
    FloatWindowMeanLanes(world, x, y, out);
    return true;
  }
#endif
  ScalarFloatWindowMean(world, x, y, out);
  return true;
}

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
