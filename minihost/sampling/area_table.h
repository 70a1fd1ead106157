// Summed-area tables: per-channel running sums over a world, from which the sum over any
// rectangle of pixels is four reads.
//
// The integer depths keep their running sums modulo 2^32, 16 bytes a cell: a rectangle's sum is
// the difference of four of them in wrapping arithmetic, exact whenever the rectangle's true sum is
// below 2^32 (RectFits), which at 8 bits is any rectangle of fewer than 2^24 pixels and at 16 bits
// of fewer than 65537. Float keeps doubles, 32 bytes a cell, each cell within one cache line.
//
// A non-finite float pixel (NaN or an infinity) would spread into every running sum beyond it. It
// is summed as 0 instead, and a second table counts such pixels, so that a box holding one can be
// summed from its pixels (where it yields NaN or an infinity, as it should) while every other box
// keeps the table. That table exists only for a world that holds a non-finite pixel.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "host/pf_types.h"
#include "minihost/sampling/channel_lanes.h"
#include "minihost/sampling/sampler_simd.h"
#include "minihost/sampling/sampling_channels.h"

#if MINIHOST_SSE2_SAMPLERS
#include <emmintrin.h>
#endif

namespace minihost {

template <class Sum>
using ChannelSums = std::array<Sum, 4>;  // alpha, red, green, blue

// The type of a table's running sums: wrapping 32-bit for the integer depths, double for float.
template <class Pixel>
using TableSumOf = std::conditional_t<std::is_integral_v<SumOf<Pixel>>, uint32_t, double>;

// One cell's four sums, aligned to their size so that no cell straddles two cache lines.
template <class Sum>
struct alignas(4 * sizeof(Sum)) TableCell {
  ChannelSums<Sum> sums;
};

template <class Sum>
class AreaTable {
 public:
  // The cells are left unwritten: FillAreaTable writes every one.
  AreaTable(int32_t width, int32_t height, uint32_t largest_channel)
      : width_(width),
        height_(height),
        stride_(size_t(width) + 1),
        largest_channel_(largest_channel),
        cell_count_(stride_ * (size_t(height) + 1)),
        cells_(new TableCell<Sum>[cell_count_]) {}

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // Sums over the pixels x in [x0, x1), y in [y0, y1). Pairs of neighbouring running sums are
  // subtracted first, which keeps float tables accurate far from their origin. The integer depths'
  // result is exact only where RectFits.
  ChannelSums<Sum> RectSum(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    const ChannelSums<Sum>& s00 = At(x0, y0);
    const ChannelSums<Sum>& s10 = At(x1, y0);
    const ChannelSums<Sum>& s01 = At(x0, y1);
    const ChannelSums<Sum>& s11 = At(x1, y1);
    ChannelSums<Sum> out;
    for (size_t c = 0; c < out.size(); ++c) {
      out[c] = Sum((s11[c] - s01[c]) - (s10[c] - s00[c]));
    }
    return out;
  }

  // Whether RectSum is exact for the rectangle: always for float, and for the integer depths
  // while its largest possible sum stays below 2^32.
  bool RectFits(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    if constexpr (std::is_floating_point_v<Sum>) {
      return true;
    } else {
      const uint64_t pixels = uint64_t(x1 - x0) * uint64_t(y1 - y0);
      return pixels * largest_channel_ < (uint64_t{1} << 32) || pixels == 0;
    }
  }

  // Non-finite pixels in the rectangle; always 0 for a world that holds none.
  uint32_t NonFiniteIn(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    if (non_finite_.empty()) return 0;
    return (CountAt(x1, y1) - CountAt(x0, y1)) - (CountAt(x1, y0) - CountAt(x0, y0));
  }
  bool HasNonFinite() const { return !non_finite_.empty(); }

  // Entry (i, j) holds the sums over the pixels x < i, y < j.
  ChannelSums<Sum>& At(int32_t i, int32_t j) { return cells_[Index(i, j)].sums; }
  const ChannelSums<Sum>& At(int32_t i, int32_t j) const { return cells_[Index(i, j)].sums; }
  const Sum* Row(int32_t j) const { return cells_[Index(0, j)].sums.data(); }
  Sum* Row(int32_t j) { return cells_[Index(0, j)].sums.data(); }

  uint32_t& CountAt(int32_t i, int32_t j) { return non_finite_[Index(i, j)]; }
  uint32_t CountAt(int32_t i, int32_t j) const { return non_finite_[Index(i, j)]; }
  void KeepNonFiniteCounts() { non_finite_.assign(cell_count_, 0); }
  void DropNonFiniteCounts() { std::vector<uint32_t>().swap(non_finite_); }

 private:
  size_t Index(int32_t i, int32_t j) const { return size_t(j) * stride_ + size_t(i); }

  int32_t width_;
  int32_t height_;
  size_t stride_;
  uint32_t largest_channel_;
  size_t cell_count_;
  std::unique_ptr<TableCell<Sum>[]> cells_;
  std::vector<uint32_t> non_finite_;
};

template <class Pixel>
inline constexpr uint32_t kLargestChannel = sizeof(Pixel::alpha) == 1 ? 255u : 65535u;

// Row 0 and column 0, the sums over no pixels.
template <class Sum>
void ClearTableBorder(AreaTable<Sum>& table) {
  for (int32_t i = 0; i <= table.width(); ++i) table.At(i, 0) = ChannelSums<Sum>{};
  for (int32_t j = 1; j <= table.height(); ++j) table.At(0, j) = ChannelSums<Sum>{};
}

// The rows' running sums, a pixel at a time. With `count_non_finite` a non-finite float pixel's
// channels count as 0 and the table's counts record it; without, the fill stops at the first
// such pixel and answers false.
template <class Pixel>
bool ScalarFillTableRows(const PF_EffectWorld& world, AreaTable<TableSumOf<Pixel>>& table,
                         bool count_non_finite) {
  using Sum = TableSumOf<Pixel>;
  for (int32_t y = 0; y < world.height; ++y) {
    ChannelSums<Sum> row{};
    uint32_t row_count = 0;
    for (int32_t x = 0; x < world.width; ++x) {
      const Pixel& p = PixelAt<Pixel>(world, x, y);
      const ChannelSums<Sum>& above = table.At(x + 1, y);
      ChannelSums<Sum>& cell = table.At(x + 1, y + 1);
      bool finite = true;
      for (size_t c = 0; c < row.size(); ++c) {
        const auto value = p.*kChannels<Pixel>[c];
        if constexpr (std::is_floating_point_v<Sum>) {
          if (!std::isfinite(value)) {
            if (!count_non_finite) return false;
            finite = false;
            continue;
          }
        }
        row[c] = Sum(row[c] + static_cast<Sum>(value));
      }
      for (size_t c = 0; c < row.size(); ++c) cell[c] = Sum(above[c] + row[c]);
      if (count_non_finite) {
        row_count += finite ? 0 : 1;
        table.CountAt(x + 1, y + 1) = table.CountAt(x + 1, y) + row_count;
      }
    }
  }
  return true;
}

#if MINIHOST_SSE2_SAMPLERS
// ScalarFillTableRows without counts, four channels in a register: the integer depths' wrapping
// 32-bit additions lane by lane, float's double additions in the same order per channel, so the
// cells hold the same bits. False at the first non-finite float pixel.
template <class Pixel>
bool FillTableRowsLanes(const PF_EffectWorld& world, AreaTable<TableSumOf<Pixel>>& table) {
  for (int32_t y = 0; y < world.height; ++y) {
    const Pixel* pixels = &PixelAt<Pixel>(world, 0, y);
    const auto* above = table.Row(y) + 4;
    auto* cell = table.Row(y + 1) + 4;
    if constexpr (std::is_floating_point_v<TableSumOf<Pixel>>) {
      __m128d row_low = _mm_setzero_pd(), row_high = _mm_setzero_pd();
      for (int32_t x = 0; x < world.width; ++x, above += 4, cell += 4) {
        const __m128 value = _mm_loadu_ps(&pixels[x].alpha);
        const __m128 zero_if_finite = _mm_sub_ps(value, value);
        if (_mm_movemask_ps(_mm_cmpunord_ps(zero_if_finite, zero_if_finite))) return false;
        row_low = _mm_add_pd(row_low, _mm_cvtps_pd(value));
        row_high = _mm_add_pd(row_high, _mm_cvtps_pd(_mm_movehl_ps(value, value)));
        _mm_store_pd(cell, _mm_add_pd(_mm_load_pd(above), row_low));
        _mm_store_pd(cell + 2, _mm_add_pd(_mm_load_pd(above + 2), row_high));
      }
    } else {
      __m128i row = _mm_setzero_si128();
      for (int32_t x = 0; x < world.width; ++x, above += 4, cell += 4) {
        row = _mm_add_epi32(row, ChannelLanes(pixels[x]));
        const __m128i up = _mm_load_si128(reinterpret_cast<const __m128i*>(above));
        _mm_store_si128(reinterpret_cast<__m128i*>(cell), _mm_add_epi32(up, row));
      }
    }
  }
  return true;
}
#endif

// Writes every cell of `table`, which has the world's size, from the world's pixels. The counts
// of non-finite pixels are kept only when the world holds one (found on the way; the rows are
// then summed again with the counts).
template <class Pixel>
void FillAreaTable(const PF_EffectWorld& world, AreaTable<TableSumOf<Pixel>>& table) {
  ClearTableBorder(table);
  table.DropNonFiniteCounts();
#if MINIHOST_SSE2_SAMPLERS
  const bool all_finite = FillTableRowsLanes<Pixel>(world, table);
#else
  const bool all_finite = ScalarFillTableRows<Pixel>(world, table, false);
#endif
  if (all_finite) return;
  table.KeepNonFiniteCounts();
  ScalarFillTableRows<Pixel>(world, table, true);
}

template <class Pixel>
AreaTable<TableSumOf<Pixel>> BuildAreaTable(const PF_EffectWorld& world) {
  AreaTable<TableSumOf<Pixel>> table(world.width, world.height, kLargestChannel<Pixel>);
  FillAreaTable<Pixel>(world, table);
  return table;
}

}  // namespace minihost
