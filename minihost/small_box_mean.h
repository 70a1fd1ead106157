// The box mean of the integer depths for boxes of a few pixels, summed in integers straight from
// the pixels, with the same result as the summed-area table's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/pf_types.h"
#include "minihost/area_table_mean.h"
#include "minihost/box_mean_divide.h"
#include "minihost/sampling_channels.h"

namespace minihost {

// Beyond a few cells the table's sixteen reads are cheaper than the pixels' sums.
inline constexpr int64_t kSmallBoxCells = 4;

inline int64_t CellsCovered(const AxisCover& cover) {
  int64_t cells = 0;
  for (int32_t i = 0; i < cover.count; ++i) {
    cells += cover.runs[size_t(i)].end - cover.runs[size_t(i)].begin;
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
bool SmallBoxMean(const PF_EffectWorld& world, const AxisCover& x, const AxisCover& y, Pixel& out,
                  int64_t max_cells = kSmallBoxCells) {
  constexpr double kLargestChannel = sizeof(Pixel::alpha) == 1 ? 255.0 : 65535.0;
  constexpr double kExactBelow = 9007199254740992.0;  // 2^53
  const double extent = static_cast<double>(x.extent) * static_cast<double>(y.extent);
  if (CellsCovered(x) * CellsCovered(y) > max_cells || !(kLargestChannel * extent < kExactBelow)) {
    return false;
  }
  std::array<int64_t, 4> total{};
  for (int32_t j = 0; j < y.count; ++j) {
    const CellRun& ry = y.runs[size_t(j)];
    for (int32_t row = ry.begin; row < ry.end; ++row) {
      const Pixel* pixels = &PixelAt<Pixel>(world, 0, row);
      std::array<int64_t, 4> row_total{};
      for (int32_t i = 0; i < x.count; ++i) {
        const CellRun& rx = x.runs[size_t(i)];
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

}  // namespace minihost
