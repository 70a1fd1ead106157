// The first form at 16 bits: boxes of up to 8 columns and 64 cells summed by whole rows in 32-bit
// lanes, with the result of ScalarSmallBoxMean (small_box_mean.h), its scalar twin.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "host/pf_types.h"
#include "minihost/sampling/box_mean_divide.h"
#include "minihost/sampling/channel_lanes.h"
#include "minihost/sampling/sampler_simd.h"
#include "minihost/sampling/sampling_channels.h"
#include "minihost/sampling/small_box_mean.h"

#if MINIHOST_SSE2_SAMPLERS
#include <emmintrin.h>
#endif

namespace minihost {

#if MINIHOST_SSE2_SAMPLERS
// At 16 bits a box of at most kDeepWindowColumns columns and kSmallBoxCells cells, whose total
// SmallBoxFits bounds, is summed by whole rows: each row loaded as the 4 or kDeepWindowColumns
// pixels from the box's first (the narrower window for boxes of up to 4 columns), one column a
// register of 32-bit channel lanes (a column's sum down the box at most kSmallBoxCells x 65535,
// below 2^22), the columns beyond the box masked off once the rows are summed. A run's weight
// enters whole: across a row group, w_first x (first column) + w_last x (last column) + 65536 x
// (the columns between), the last two from the group's sum less its edge columns; down the box the
// same with the rows' weights, in double lanes. For a lone cell the edges are one column, whose
// w_last is 65536, and the sum between is minus it. Every term and partial sum is an integer of
// magnitude below 2^53, so the total is ScalarSmallBoxMean's.
inline constexpr int32_t kDeepWindowColumns = 8;

namespace deep_window {

struct ColumnMasks {
  alignas(16) uint32_t lanes[kDeepWindowColumns + 1][kDeepWindowColumns][4];
};

constexpr ColumnMasks MakeColumnMasks() {
  ColumnMasks masks{};
  for (int32_t cells = 1; cells <= kDeepWindowColumns; ++cells) {
    for (int32_t column = 0; column < cells; ++column) {
      for (int32_t lane = 0; lane < 4; ++lane) masks.lanes[cells][column][lane] = 0xFFFFFFFF;
    }
  }
  return masks;
}

inline constexpr ColumnMasks kColumnMasks = MakeColumnMasks();

template <int32_t kColumns>
struct Rows {
  __m128i column[kColumns];
  __m128i last;  // the box's last column
};

template <int32_t kColumns>
Rows<kColumns> LoadRow(const unsigned char* row, const unsigned char* last_pixel) {
  const __m128i zero = _mm_setzero_si128();
  Rows<kColumns> rows;
  for (int32_t k = 0; k < kColumns; k += 2) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8 * k));
    rows.column[k] = _mm_unpacklo_epi16(pixels, zero);
    rows.column[k + 1] = _mm_unpackhi_epi16(pixels, zero);
  }
  rows.last =
      _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(last_pixel)), zero);
  return rows;
}

template <int32_t kColumns>
void AddRow(Rows<kColumns>& sum, const Rows<kColumns>& row) {
  for (int32_t k = 0; k < kColumns; ++k)
    sum.column[k] = _mm_add_epi32(sum.column[k], row.column[k]);
  sum.last = _mm_add_epi32(sum.last, row.last);
}

// Two channels of a weighted sum, in double lanes.
struct Halves {
  __m128d low, high;
};

inline Halves HalvesOf(__m128i lanes) {
  return Halves{_mm_cvtepi32_pd(lanes), _mm_cvtepi32_pd(_mm_shuffle_epi32(lanes, 0xEE))};
}

// w_first x first + w_last x last + 65536 x between.
inline Halves Weigh(const Halves& first, const Halves& last, const Halves& between, __m128d w_first,
                    __m128d w_last) {
  const __m128d whole = _mm_set1_pd(65536.0);
  const auto weigh = [&](__m128d f, __m128d l, __m128d b) {
    return _mm_add_pd(_mm_add_pd(_mm_mul_pd(w_first, f), _mm_mul_pd(w_last, l)),
                      _mm_mul_pd(whole, b));
  };
  return Halves{weigh(first.low, last.low, between.low),
                weigh(first.high, last.high, between.high)};
}

template <int32_t kColumns>
Halves WeighAcross(const Rows<kColumns>& group, const __m128i (&mask)[kColumns], __m128d w_first,
                   __m128d w_last) {
  __m128i sum = _mm_and_si128(group.column[0], mask[0]);
  for (int32_t k = 1; k < kColumns; ++k)
    sum = _mm_add_epi32(sum, _mm_and_si128(group.column[k], mask[k]));
  const __m128i between = _mm_sub_epi32(_mm_sub_epi32(sum, group.column[0]), group.last);
  return Weigh(HalvesOf(group.column[0]), HalvesOf(group.last), HalvesOf(between), w_first, w_last);
}

inline __m128d WholeWeight(int32_t shortfall) { return _mm_set1_pd(double(65536 - shortfall)); }

template <int32_t kColumns>
void Mean(const PF_EffectWorld& world, const AxisSpan& x, const AxisSpan& y, PF_Pixel16& out) {
  const ptrdiff_t rowbytes = world.rowbytes;
  const unsigned char* row =
      reinterpret_cast<const unsigned char*>(&PixelAt<PF_Pixel16>(world, x.first, 0)) +
      ptrdiff_t{y.first} * rowbytes;
  const unsigned char* last_pixel = row + ptrdiff_t{x.cells - 1} * ptrdiff_t{sizeof(PF_Pixel16)};
  const Rows<kColumns> first = LoadRow<kColumns>(row, last_pixel);
  Rows<kColumns> all = first;
  Rows<kColumns> last = first;
  for (int32_t r = 1; r < y.cells; ++r) {
    row += rowbytes;
    last_pixel += rowbytes;
    last = LoadRow<kColumns>(row, last_pixel);
    AddRow(all, last);
  }
  __m128i mask[kColumns];
  for (int32_t k = 0; k < kColumns; ++k)
    mask[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(kColumnMasks.lanes[x.cells][k]));
  const __m128d across_first = WholeWeight(x.first_shortfall);
  const __m128d across_last = WholeWeight(x.last_shortfall);
  const Halves all_rows = WeighAcross(all, mask, across_first, across_last);
  const Halves first_row = WeighAcross(first, mask, across_first, across_last);
  const Halves last_row = WeighAcross(last, mask, across_first, across_last);
  const Halves between{_mm_sub_pd(_mm_sub_pd(all_rows.low, first_row.low), last_row.low),
                       _mm_sub_pd(_mm_sub_pd(all_rows.high, first_row.high), last_row.high)};
  const Halves total = Weigh(first_row, last_row, between, WholeWeight(y.first_shortfall),
                             WholeWeight(y.last_shortfall));
  const double extent = static_cast<double>(x.extent) * static_cast<double>(y.extent);
  out = MeanPixelLanes<PF_Pixel16>(total.low, total.high, extent);
}

}  // namespace deep_window

// ScalarSmallBoxMean's result at 16 bits for a box of at most kDeepWindowColumns columns and
// kSmallBoxCells cells whose total SmallBoxFits allows and whose rows' windows lie inside the
// world's memory (as at 8 bits); false, `out` untouched, for any other.
inline bool NarrowBoxMeanLanes(const PF_EffectWorld& world, const AxisSpan& x, const AxisSpan& y,
                               PF_Pixel16& out) {
  constexpr double kExactBelow = 9007199254740992.0;  // 2^53, as SmallBoxFits
  if (x.cells > kDeepWindowColumns || int64_t{x.cells} * y.cells > kSmallBoxCells ||
      !(65535.0 * (static_cast<double>(x.extent) * static_cast<double>(y.extent)) < kExactBelow)) {
    return false;
  }
  if (x.cells <= 4) {
    if (!WindowInsideWorld<PF_Pixel16>(world, x, y, 4)) return false;
    deep_window::Mean<4>(world, x, y, out);
  } else {
    if (!WindowInsideWorld<PF_Pixel16>(world, x, y, kDeepWindowColumns)) return false;
    deep_window::Mean<kDeepWindowColumns>(world, x, y, out);
  }
  return true;
}
#endif

// The sampler's first form at 16 bits: true, with the mean in `out`, for a box narrow and small
// enough for whole-row sums; false, `out` untouched, for any other box or without SSE2.
inline bool NarrowBoxMean(const PF_EffectWorld& world, const AxisSpan& x, const AxisSpan& y,
                          PF_Pixel16& out) {
#if MINIHOST_SSE2_SAMPLERS
  return NarrowBoxMeanLanes(world, x, y, out);
#else
  (void)world, (void)x, (void)y, (void)out;
  return false;
#endif
}
}  // namespace minihost
