// The box mean over a world's summed-area table: BoxMean's sums and order of operations, four
// channels at once in SSE2 lanes (two doubles a register), or BoxMean itself in a scalar build.
// Boxes the table cannot serve exactly (one holding a non-finite float pixel, or an integer box
// whose sum could pass 2^32) are summed from the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "host/pf_types.h"
#include "minihost/sampling/area_table.h"
#include "minihost/sampling/area_table_mean.h"
#include "minihost/sampling/box_mean_divide.h"
#include "minihost/sampling/sampler_simd.h"
#include "minihost/sampling/sampling_channels.h"

#if MINIHOST_SSE2_SAMPLERS
#include <emmintrin.h>
#endif

namespace minihost {
namespace table_mean_detail {

#if MINIHOST_SSE2_SAMPLERS
// A rectangle's four channel sums as two registers of doubles: (alpha, red) and (green, blue).
struct SumPair {
  __m128d low;
  __m128d high;
};

// The wrapping 32-bit difference is the exact sum (the rectangle fits); its lanes are unsigned,
// so they are offset into the signed range for the conversion and back, both exact.
inline SumPair ToDoubles(__m128i sums) {
  const __m128i flipped = _mm_xor_si128(sums, _mm_set1_epi32(INT32_MIN));
  const __m128d offset = _mm_set1_pd(2147483648.0);
  return SumPair{_mm_add_pd(_mm_cvtepi32_pd(flipped), offset),
                 _mm_add_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(flipped, 0xEE)), offset)};
}

inline SumPair RectSums(const AreaTable<uint32_t>& table, int32_t x0, int32_t y0, int32_t x1,
                        int32_t y1) {
  const auto load = [&table](int32_t i, int32_t j) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(table.At(i, j).data()));
  };
  const __m128i sums = _mm_sub_epi32(_mm_sub_epi32(load(x1, y1), load(x0, y1)),
                                     _mm_sub_epi32(load(x1, y0), load(x0, y0)));
  return ToDoubles(sums);
}

inline SumPair RectSums(const AreaTable<double>& table, int32_t x0, int32_t y0, int32_t x1,
                        int32_t y1) {
  const double* s00 = table.At(x0, y0).data();
  const double* s10 = table.At(x1, y0).data();
  const double* s01 = table.At(x0, y1).data();
  const double* s11 = table.At(x1, y1).data();
  const auto rect = [&](int half) {
    const int k = 2 * half;
    return _mm_sub_pd(_mm_sub_pd(_mm_load_pd(s11 + k), _mm_load_pd(s01 + k)),
                      _mm_sub_pd(_mm_load_pd(s10 + k), _mm_load_pd(s00 + k)));
  };
  return SumPair{rect(0), rect(1)};
}

inline PF_PixelFloat FloatMeans(__m128d low, __m128d high, double extent) {
  const __m128d divisor = _mm_set1_pd(extent);
  const __m128 means = _mm_movelh_ps(_mm_cvtpd_ps(_mm_div_pd(low, divisor)),
                                     _mm_cvtpd_ps(_mm_div_pd(high, divisor)));
  PF_PixelFloat out;
  _mm_storeu_ps(&out.alpha, means);
  return out;
}

// BoxMean's loop: the same rectangles in the same order, each lane the same multiply and add.
template <class Pixel>
Pixel VectorTableMean(const AreaTable<TableSumOf<Pixel>>& table, const AxisCover& x,
                      const AxisCover& y) {
  __m128d low = _mm_setzero_pd();
  __m128d high = _mm_setzero_pd();
  for (int32_t i = 0; i < x.count; ++i) {
    for (int32_t j = 0; j < y.count; ++j) {
      const CellRun& rx = x.runs[size_t(i)];
      const CellRun& ry = y.runs[size_t(j)];
      const SumPair sums = RectSums(table, rx.begin, ry.begin, rx.end, ry.end);
      const __m128d weight = _mm_set1_pd(static_cast<double>(rx.weight * ry.weight));
      low = _mm_add_pd(low, _mm_mul_pd(weight, sums.low));
      high = _mm_add_pd(high, _mm_mul_pd(weight, sums.high));
    }
  }
  const double extent = static_cast<double>(x.extent) * static_cast<double>(y.extent);
  if constexpr (std::is_floating_point_v<TableSumOf<Pixel>>) {
    return FloatMeans(low, high, extent);
  } else {
    return MeanPixelLanes<Pixel>(low, high, extent);
  }
}
#endif

}  // namespace table_mean_detail

// The mean of the box (x, y) of `world`, whose table is `table`.
template <class Pixel>
void TableBoxMean(const AreaTable<TableSumOf<Pixel>>& table, const PF_EffectWorld& world,
                  const AxisCover& x, const AxisCover& y, Pixel& out) {
  const int32_t x0 = x.runs[0].begin, x1 = x.runs[size_t(x.count - 1)].end;
  const int32_t y0 = y.runs[0].begin, y1 = y.runs[size_t(y.count - 1)].end;
  if (table.NonFiniteIn(x0, y0, x1, y1) != 0 || !table.RectFits(x0, y0, x1, y1)) {
    BoxMean(
        x, y,
        [&world](int32_t rx0, int32_t ry0, int32_t rx1, int32_t ry1) {
          return DirectRectSum<Pixel>(world, rx0, ry0, rx1, ry1);
        },
        out);
    return;
  }
#if MINIHOST_SSE2_SAMPLERS
  out = table_mean_detail::VectorTableMean<Pixel>(table, x, y);
#else
  BoxMean(
      x, y,
      [&table](int32_t rx0, int32_t ry0, int32_t rx1, int32_t ry1) {
        return table.RectSum(rx0, ry0, rx1, ry1);
      },
      out);
#endif
}

}  // namespace minihost
