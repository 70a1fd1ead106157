// The box mean of the integer depths for boxes of a few pixels, summed in integers straight from
// the pixels, with the same result as the summed-area table's.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "host/pf_types.h"
#include "minihost/sampling/area_table_mean.h"
#include "minihost/sampling/box_mean_divide.h"
#include "minihost/sampling/channel_lanes.h"
#include "minihost/sampling/sampler_simd.h"
#include "minihost/sampling/sampling_channels.h"

#if MINIHOST_SSE2_SAMPLERS
#include <emmintrin.h>
#endif

namespace minihost {

// Beyond this many cells the table's sixteen reads are cheaper than the pixels' sums.
inline constexpr int64_t kSmallBoxCells = 64;
// The most cells any caller may ask the pixels' sums for.
inline constexpr int64_t kLargestSmallBox = 256;

inline int64_t CellsCovered(const AxisCover& cover) {
  int64_t cells = 0;
  for (int32_t i = 0; i < cover.count; ++i) {
    cells += cover.runs[i].end - cover.runs[i].begin;
  }
  return cells;
}

// BoxMean adds weight x channel sum over its rectangles in double. While the exact total, at most
// the largest channel value times both extents, stays below 2^53, every one of those products and
// partial sums is an exact integer in double, so BoxMean's total is the exact integer total
// however it is grouped. Here that total is formed in 64-bit integers over the pixels of the box,
// and divided as BoxMean divides it. False, with `out` untouched, for a box that is too large or
// whose total could reach 2^53; the table serves those.
template <class Pixel>
bool SmallBoxFits(const AxisCover& x, const AxisCover& y, int64_t max_cells) {
  constexpr double kLargestChannel = sizeof(Pixel::alpha) == 1 ? 255.0 : 65535.0;
  constexpr double kExactBelow = 9007199254740992.0;  // 2^53
  const double extent = static_cast<double>(x.extent) * static_cast<double>(y.extent);
  return CellsCovered(x) * CellsCovered(y) <= std::min(max_cells, kLargestSmallBox) &&
         kLargestChannel * extent < kExactBelow;
}

template <class Pixel>
bool ScalarSmallBoxMean(const PF_EffectWorld& world, const AxisCover& x, const AxisCover& y,
                        Pixel& out, int64_t max_cells = kSmallBoxCells) {
  if (!SmallBoxFits<Pixel>(x, y, max_cells)) return false;
  const double extent = static_cast<double>(x.extent) * static_cast<double>(y.extent);
  std::array<int64_t, 4> total{};
  for (int32_t j = 0; j < y.count; ++j) {
    const CellRun& ry = y.runs[size_t(j)];
    for (int32_t row = ry.begin; row < ry.end; ++row) {
      const Pixel* pixels = &PixelAt<Pixel>(world, 0, row);
      std::array<int64_t, 4> row_total{};
      for (int32_t i = 0; i < x.count; ++i) {
        const CellRun& rx = x.runs[i];
        std::array<int64_t, 4> run{};
        for (int32_t column = rx.begin; column < rx.end; ++column) {
          const Pixel& p = pixels[column];
          run[0] += p.alpha;
          run[1] += p.red;
          run[2] += p.green;
          run[3] += p.blue;
        }
        for (size_t c = 0; c < run.size(); ++c) row_total[c] += rx.weight * run[c];
      }
      for (size_t c = 0; c < total.size(); ++c) total[c] += ry.weight * row_total[c];
    }
  }
  out = MeanPixel<Pixel>(static_cast<double>(total[0]), static_cast<double>(total[1]),
                         static_cast<double>(total[2]), static_cast<double>(total[3]), extent);
  return true;
}

#if MINIHOST_SSE2_SAMPLERS
// ScalarSmallBoxMean's exact total: the pixels of each pair of runs (one across, one down) summed
// in 32-bit integer lanes (at most kLargestSmallBox pixels of 65535, below 2^31), then weighted
// once and added in double lanes, two channels a register. Every weighted pair and every partial
// sum is an integer below 2^53 (the bound SmallBoxFits checks), so the sums are exact whatever
// their grouping and give the integer total's mean.
template <class Pixel>
bool SmallBoxMeanLanes(const PF_EffectWorld& world, const AxisCover& x, const AxisCover& y,
                       Pixel& out, int64_t max_cells = kSmallBoxCells) {
  if (!SmallBoxFits<Pixel>(x, y, max_cells)) return false;
  __m128d total_low = _mm_setzero_pd();
  __m128d total_high = _mm_setzero_pd();
  for (int32_t j = 0; j < y.count; ++j) {
    const CellRun& ry = y.runs[size_t(j)];
    __m128i runs[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    for (int32_t row = ry.begin; row < ry.end; ++row) {
      const Pixel* pixels = &PixelAt<Pixel>(world, 0, row);
      for (int32_t i = 0; i < x.count; ++i) {
        const CellRun& rx = x.runs[i];
        __m128i run = runs[i];
        for (int32_t column = rx.begin; column < rx.end; ++column)
          run = _mm_add_epi32(run, ChannelLanes(pixels[column]));
        runs[i] = run;
      }
    }
    for (int32_t i = 0; i < x.count; ++i) {
      // Both weights are at most 65536, so their product is exact in double.
      const __m128d weight = _mm_set1_pd(static_cast<double>(x.runs[i].weight * ry.weight));
      const __m128i run = runs[i];
      total_low = _mm_add_pd(total_low, _mm_mul_pd(weight, _mm_cvtepi32_pd(run)));
      total_high =
          _mm_add_pd(total_high, _mm_mul_pd(weight, _mm_cvtepi32_pd(_mm_shuffle_epi32(run, 0xEE))));
    }
  }
  const double extent = static_cast<double>(x.extent) * static_cast<double>(y.extent);
  out = MeanPixelLanes<Pixel>(total_low, total_high, extent);
  return true;
}
#endif

#if MINIHOST_SSE2_SAMPLERS
// Whether a window of `window_pixels` pixels from the box's first column lies inside the world's
// memory in every row of the box: inside the row, or, for a row before the world's last in a world
// whose rows hold the window's bytes, running on into the next row.
template <class Pixel>
bool WindowInsideWorld(const PF_EffectWorld& world, const AxisSpan& x, const AxisSpan& y,
                       int32_t window_pixels) {
  const int32_t window_bytes = window_pixels * int32_t(sizeof(Pixel));
  return x.first + window_pixels <= world.width ||
         (world.rowbytes >= window_bytes && y.first + y.cells < world.height);
}
#endif

// The form the sampler takes.
template <class Pixel>
bool SmallBoxMean(const PF_EffectWorld& world, const AxisCover& x, const AxisCover& y, Pixel& out,
                  int64_t max_cells = kSmallBoxCells) {
#if MINIHOST_SSE2_SAMPLERS
  return SmallBoxMeanLanes(world, x, y, out, max_cells);
#else
  return ScalarSmallBoxMean(world, x, y, out, max_cells);
#endif
}

}  // namespace minihost
