// The first form at 8 bits: boxes of up to 16 columns and 256 cells summed by whole rows in
// 16-bit lanes, with the result of ScalarSmallBoxMean (small_box_mean.h), its scalar twin.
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
// At 8 bits a box of at most kNarrowBoxColumns columns and kNarrowBoxCells cells is summed with
// whole-row loads in 16-bit lanes: a column's sum down the box, and the sum of every column, stay
// at most kNarrowBoxCells x 255 = 65280. A run's weight w (in 1/65536 of a pixel, 0 < w <= 65536)
// enters as 65536 - u, u below 65536, so the weighted sum across a row group is
// 65536 x (sum of its columns) - u_first x (first column) - u_last x (last column), below 2^32
// in unsigned 32-bit lanes (below 2^28 for a single row); the rows' weights enter the same way,
// in double lanes. Every term is an exact integer below 2^53, so the total is
// ScalarSmallBoxMean's to the bit. The per-width forms read exactly the box's pixels, never beyond
// them.
inline constexpr int32_t kNarrowBoxColumns = 16;
inline constexpr int64_t kNarrowBoxCells = kLargestSmallBox;
static_assert(kNarrowBoxCells * 255 < 65536);

namespace narrow_box {

// Columns 2k and 2k + 1 of a row of the box (column 2k alone when it is the last of an odd
// count) in 16-bit lanes.
template <int32_t kColumns>
struct RowLanes {
  static constexpr int32_t kUnits = (kColumns + 1) / 2;
  __m128i unit[kUnits];
};

template <int32_t kColumns>
RowLanes<kColumns> LoadRow(const unsigned char* row) {
  RowLanes<kColumns> lanes;
  const __m128i zero = _mm_setzero_si128();
  for (int32_t k = 0; k < lanes.kUnits; ++k) {
    __m128i bytes;
    if (2 * k + 1 < kColumns) {
      bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 8 * k));
    } else {
      int32_t pixel;
      std::memcpy(&pixel, row + 8 * k, sizeof pixel);
      bytes = _mm_cvtsi32_si128(pixel);
    }
    lanes.unit[k] = _mm_unpacklo_epi8(bytes, zero);
  }
  return lanes;
}

template <int32_t kColumns>
void AddRow(RowLanes<kColumns>& sum, const RowLanes<kColumns>& row) {
  for (int32_t k = 0; k < sum.kUnits; ++k) sum.unit[k] = _mm_add_epi16(sum.unit[k], row.unit[k]);
}

// The weighted sum across a row group as four unsigned 32-bit channel lanes; `edge_weights` holds
// u_first in its four low 16-bit lanes and u_last in its four high ones.
template <int32_t kColumns>
__m128i WeighAcross(const RowLanes<kColumns>& group, __m128i edge_weights) {
  constexpr int32_t kLast = (kColumns - 1) / 2;
  __m128i sum = group.unit[0];
  for (int32_t k = 1; k < group.kUnits; ++k) sum = _mm_add_epi16(sum, group.unit[k]);
  sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
  // The first column's lanes low, the last column's high (for one column, its lanes and zeros).
  __m128i edges = group.unit[0];
  if constexpr (kColumns > 2 && kColumns % 2 == 0) {
    edges = _mm_castpd_si128(
        _mm_move_sd(_mm_castsi128_pd(group.unit[kLast]), _mm_castsi128_pd(group.unit[0])));
  } else if constexpr (kColumns > 2) {
    edges = _mm_unpacklo_epi64(group.unit[0], group.unit[kLast]);
  }
  const __m128i low = _mm_mullo_epi16(edges, edge_weights);
  const __m128i high = _mm_mulhi_epu16(edges, edge_weights);
  const __m128i edge_products =
      _mm_add_epi32(_mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high));
  const __m128i whole = _mm_unpacklo_epi16(_mm_setzero_si128(), sum);  // 65536 x sum
  return _mm_sub_epi32(whole, edge_products);
}

// u_first in the four low 16-bit lanes, u_last in the four high ones.
inline __m128i EdgeWeights(const AxisSpan& x) {
  return _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(uint16_t(x.first_shortfall))),
                            _mm_set1_epi16(int16_t(uint16_t(x.last_shortfall))));
}

// The box's mean from the weighted sums across all its rows, its first row and its last.
inline PF_Pixel MeanOfWeighedRows(__m128i across_all, __m128i across_first, __m128i across_last,
                                  const AxisSpan& x, const AxisSpan& y) {
  const __m128d v_first = _mm_set1_pd(double(y.first_shortfall));
  const __m128d v_last = _mm_set1_pd(double(y.last_shortfall));
  const __m128d whole = _mm_set1_pd(65536.0);
  // The sum across all rows may reach 2^31, beyond a signed lane: it is converted less 2^31,
  // and 65536 x 2^31 = 2^47 added back.
  const __m128i all_less_2_31 = _mm_xor_si128(across_all, _mm_set1_epi32(INT32_MIN));
  const __m128d whole_of_2_31 = _mm_set1_pd(140737488355328.0);  // 2^47
  const auto total = [&](auto half) {
    const __m128d whole_rows =
        _mm_add_pd(_mm_mul_pd(whole, _mm_cvtepi32_pd(half(all_less_2_31))), whole_of_2_31);
    return _mm_sub_pd(
        _mm_sub_pd(whole_rows, _mm_mul_pd(v_first, _mm_cvtepi32_pd(half(across_first)))),
        _mm_mul_pd(v_last, _mm_cvtepi32_pd(half(across_last))));
  };
  const __m128d total_low = total([](__m128i lanes) { return lanes; });
  const __m128d total_high = total([](__m128i lanes) { return _mm_shuffle_epi32(lanes, 0xEE); });
  const double extent = static_cast<double>(x.extent) * static_cast<double>(y.extent);
  return MeanPixelLanes<PF_Pixel>(total_low, total_high, extent);
}

template <int32_t kColumns>
void Mean(const PF_EffectWorld& world, const AxisSpan& x, const AxisSpan& y, PF_Pixel& out) {
  const unsigned char* top =
      reinterpret_cast<const unsigned char*>(&PixelAt<PF_Pixel>(world, x.first, 0)) +
      ptrdiff_t{y.first} * world.rowbytes;
  const RowLanes<kColumns> first = LoadRow<kColumns>(top);
  RowLanes<kColumns> all = first;
  for (int32_t r = 1; r < y.cells; ++r)
    AddRow(all, LoadRow<kColumns>(top + r * ptrdiff_t{world.rowbytes}));
  const RowLanes<kColumns> last =
      LoadRow<kColumns>(top + (y.cells - 1) * ptrdiff_t{world.rowbytes});
  const __m128i edge_weights = EdgeWeights(x);
  const __m128i across_all = WeighAcross(all, edge_weights);
  const __m128i across_first = WeighAcross(first, edge_weights);
  const __m128i across_last = WeighAcross(last, edge_weights);
  out = MeanOfWeighedRows(across_all, across_first, across_last, x, y);
}

using MeanForm = void (*)(const PF_EffectWorld&, const AxisSpan&, const AxisSpan&, PF_Pixel&);

template <size_t... kIndex>
constexpr std::array<MeanForm, sizeof...(kIndex)> Forms(std::index_sequence<kIndex...>) {
  return {&Mean<int32_t(kIndex) + 1>...};
}

inline constexpr auto kForms = Forms(std::make_index_sequence<size_t(kNarrowBoxColumns)>{});

// The narrowest boxes (metal's most common) in one form whatever their width, so that the width
// picks no branch: every row loaded as the kWindowColumns columns from the box's first, the
// columns beyond the box's last masked off once the rows are summed (their 16-bit lanes wrap on
// their own and never reach the box's), the last column's sums gathered by a load of its own per
// row. Wider windows cost more in their rows than the mispredicted choice of a per-width form.
inline constexpr int32_t kWindowColumns = 4;

// Lanes of the columns below `cells` in a window's units, for cells 1 to kWindowColumns.
struct WindowMasks {
  alignas(16) uint16_t lanes[kWindowColumns + 1][kWindowColumns / 2][8];
};

constexpr WindowMasks MakeWindowMasks() {
  WindowMasks masks{};
  for (int32_t cells = 1; cells <= kWindowColumns; ++cells) {
    for (int32_t column = 0; column < cells; ++column) {
      for (int32_t lane = 0; lane < 4; ++lane)
        masks.lanes[cells][column / 2][(column % 2) * 4 + lane] = 0xFFFF;
    }
  }
  return masks;
}

inline constexpr WindowMasks kWindowMasks = MakeWindowMasks();

template <int32_t kUnits>
struct Window {
  __m128i unit[kUnits];
  __m128i last;  // the box's last column, in the four low lanes
};

template <int32_t kUnits>
Window<kUnits> LoadWindow(const unsigned char* row, const unsigned char* last_pixel) {
  static_assert(kUnits % 2 == 0);
  const __m128i zero = _mm_setzero_si128();
  Window<kUnits> window;
  for (int32_t k = 0; k < kUnits; k += 2) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8 * k));
    window.unit[k] = _mm_unpacklo_epi8(bytes, zero);
    window.unit[k + 1] = _mm_unpackhi_epi8(bytes, zero);
  }
  int32_t last;
  std::memcpy(&last, last_pixel, sizeof last);
  window.last = _mm_unpacklo_epi8(_mm_cvtsi32_si128(last), zero);
  return window;
}

template <int32_t kUnits>
void AddWindow(Window<kUnits>& sum, const Window<kUnits>& row) {
  for (int32_t k = 0; k < kUnits; ++k) sum.unit[k] = _mm_add_epi16(sum.unit[k], row.unit[k]);
  sum.last = _mm_add_epi16(sum.last, row.last);
}

// WeighAcross for a window: the masked columns' sum, the first column and the last.
template <int32_t kUnits>
__m128i WeighWindow(const Window<kUnits>& group, const __m128i (&mask)[kUnits],
                    __m128i edge_weights) {
  __m128i sum = _mm_and_si128(group.unit[0], mask[0]);
  for (int32_t k = 1; k < kUnits; ++k)
    sum = _mm_add_epi16(sum, _mm_and_si128(group.unit[k], mask[k]));
  sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
  const __m128i edges = _mm_unpacklo_epi64(group.unit[0], group.last);
  const __m128i low = _mm_mullo_epi16(edges, edge_weights);
  const __m128i high = _mm_mulhi_epu16(edges, edge_weights);
  const __m128i edge_products =
      _mm_add_epi32(_mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high));
  const __m128i whole = _mm_unpacklo_epi16(_mm_setzero_si128(), sum);  // 65536 x sum
  return _mm_sub_epi32(whole, edge_products);
}

// Mean's result for a box of at most 2 x kUnits columns whose windows WindowInsideWorld allows.
template <int32_t kUnits>
void WindowMean(const PF_EffectWorld& world, const AxisSpan& x, const AxisSpan& y, PF_Pixel& out) {
  const ptrdiff_t rowbytes = world.rowbytes;
  const unsigned char* row =
      reinterpret_cast<const unsigned char*>(&PixelAt<PF_Pixel>(world, x.first, 0)) +
      ptrdiff_t{y.first} * rowbytes;
  const unsigned char* last_pixel = row + ptrdiff_t{x.cells - 1} * ptrdiff_t{sizeof(PF_Pixel)};
  const Window<kUnits> first = LoadWindow<kUnits>(row, last_pixel);
  Window<kUnits> all = first;
  Window<kUnits> last = first;
  for (int32_t r = 1; r < y.cells; ++r) {
    row += rowbytes;
    last_pixel += rowbytes;
    last = LoadWindow<kUnits>(row, last_pixel);
    AddWindow(all, last);
  }
  const auto* mask_lanes = kWindowMasks.lanes[x.cells];
  __m128i mask[kUnits];
  for (int32_t k = 0; k < kUnits; ++k)
    mask[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(mask_lanes[k]));
  const __m128i edge_weights = EdgeWeights(x);
  const __m128i across_all = WeighWindow(all, mask, edge_weights);
  const __m128i across_first = WeighWindow(first, mask, edge_weights);
  const __m128i across_last = WeighWindow(last, mask, edge_weights);
  out = MeanOfWeighedRows(across_all, across_first, across_last, x, y);
}

}  // namespace narrow_box

// ScalarSmallBoxMean's result for a box of at most kNarrowBoxColumns columns and
// min(max_cells, kNarrowBoxCells) cells at 8 bits; false, `out` untouched, for any other.
inline bool NarrowBoxMeanLanes(const PF_EffectWorld& world, const AxisSpan& x, const AxisSpan& y,
                               PF_Pixel& out, int64_t max_cells = kNarrowBoxCells) {
  if (x.cells > kNarrowBoxColumns ||
      int64_t{x.cells} * y.cells > std::min(max_cells, kNarrowBoxCells)) {
    return false;
  }
  constexpr int32_t kWindowUnits = narrow_box::kWindowColumns / 2;
  if (x.cells <= narrow_box::kWindowColumns &&
      WindowInsideWorld<PF_Pixel>(world, x, y, narrow_box::kWindowColumns)) {
    narrow_box::WindowMean<kWindowUnits>(world, x, y, out);
  } else {
    narrow_box::kForms[size_t(x.cells - 1)](world, x, y, out);
  }
  return true;
}

#endif

// The sampler's first form at 8 bits: true, with the mean in `out`, for a box narrow and small
// enough for whole-row sums; false, `out` untouched, for any other box or without SSE2.
inline bool NarrowBoxMean(const PF_EffectWorld& world, const AxisSpan& x, const AxisSpan& y,
                          PF_Pixel& out) {
#if MINIHOST_SSE2_SAMPLERS
  return NarrowBoxMeanLanes(world, x, y, out, kNarrowBoxCells);
#else
  (void)world, (void)x, (void)y, (void)out;
  return false;
#endif
}

}  // namespace minihost
