// The mean of a world over a box of 16.16 centre and radii, pixel (i, j) covering
// [i - 1/2, i + 1/2] x [j - 1/2, j + 1/2]: partly covered pixels count by their overlap, and the
// box is clipped to the world. The pixel sums come from a summed-area table or, for a world
// without one, straight from the pixels.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "host/pf_types.h"
#include "minihost/sampling/area_table.h"
#include "minihost/sampling/box_mean_divide.h"
#include "minihost/sampling/sampling_channels.h"

namespace minihost {

// Cells [begin, end) of one axis, each weighted by `weight` (in 1/65536 of a pixel).
struct CellRun {
  int32_t begin;
  int32_t end;
  int64_t weight;
};

// One axis of the box as at most three runs (a partial first cell, whole cells, a partial last
// cell) and its length inside the world, in the runs' weight units.
struct AxisCover {
  std::array<CellRun, 3> runs;
  int32_t count;
  int64_t extent;
};

// One axis of the box as the `cells` cells from `first` that it touches, and its length inside
// the world. A run's weight w enters as its shortfall from a whole pixel, 65536 - w, below 65536:
// the first cell's in `first_shortfall`, the last's in `last_shortfall`, every cell between them
// whole; a lone cell carries its shortfall in `first_shortfall` and 0 in `last_shortfall`.
struct AxisSpan {
  int32_t first;
  int32_t cells;
  int32_t first_shortfall;
  int32_t last_shortfall;
  int64_t extent;
};

// A negative radius counts as zero. An axis on which the box has no length inside the world
// (zero radius, or a box wholly outside) reads the one cell nearest the centre, weighted 1 of an
// extent of 1: a box wholly outside the world takes the nearest edge pixel.
inline AxisSpan SpanAxis(PF_Fixed centre, PF_Fixed radius, int32_t size) {
  constexpr int64_t kPixel = 1 << 16;
  // Shifted by half a pixel, so that cell i covers [i, i + 1) pixels.
  const int64_t middle = int64_t{centre} + kPixel / 2;
  const int64_t reach = radius > 0 ? radius : 0;
  const int64_t lo = std::max<int64_t>(middle - reach, 0);
  const int64_t hi = std::min<int64_t>(middle + reach, int64_t{size} * kPixel);
  if (hi <= lo) {
    const auto nearest = static_cast<int32_t>(std::clamp<int64_t>(middle >> 16, 0, size - 1));
    return AxisSpan{nearest, 1, int32_t(kPixel - 1), 0, 1};
  }
  const auto first = static_cast<int32_t>(lo >> 16);
  const auto last = static_cast<int32_t>((hi - 1) >> 16);
  const auto first_shortfall = static_cast<int32_t>(lo - int64_t{first} * kPixel);
  const auto last_shortfall = static_cast<int32_t>((int64_t{last} + 1) * kPixel - hi);
  if (first == last) return AxisSpan{first, 1, first_shortfall + last_shortfall, 0, hi - lo};
  return AxisSpan{first, last - first + 1, first_shortfall, last_shortfall, hi - lo};
}

// The span as its runs.
inline AxisCover CoverOfSpan(const AxisSpan& span) {
  constexpr int64_t kPixel = 1 << 16;
  AxisCover cover{};
  cover.extent = span.extent;
  const int32_t end = span.first + span.cells;
  cover.runs[0] = CellRun{span.first, span.first + 1, kPixel - span.first_shortfall};
  cover.count = 1;
  if (span.cells == 1) return cover;
  if (span.cells > 2) cover.runs[size_t(cover.count++)] = CellRun{span.first + 1, end - 1, kPixel};
  cover.runs[size_t(cover.count++)] = CellRun{end - 1, end, kPixel - span.last_shortfall};
  return cover;
}

// SpanAxis's span as its runs.
AxisCover CoverAxis(PF_Fixed centre, PF_Fixed radius, int32_t size);

// rect_sum(x0, y0, x1, y1) gives the channel sums over a half-open rectangle of pixels.
template <class Pixel, class RectSum>
void BoxMean(const AxisCover& x, const AxisCover& y, const RectSum& rect_sum, Pixel& out) {
  // One named total per channel keeps them in registers across the runs.
  double alpha = 0, red = 0, green = 0, blue = 0;
  for (int32_t i = 0; i < x.count; ++i) {
    for (int32_t j = 0; j < y.count; ++j) {
      const CellRun& rx = x.runs[size_t(i)];
      const CellRun& ry = y.runs[size_t(j)];
      const auto sums = rect_sum(rx.begin, ry.begin, rx.end, ry.end);
      const auto weight = static_cast<double>(rx.weight * ry.weight);
      alpha += weight * static_cast<double>(sums[0]);
      red += weight * static_cast<double>(sums[1]);
      green += weight * static_cast<double>(sums[2]);
      blue += weight * static_cast<double>(sums[3]);
    }
  }
  const double extent = static_cast<double>(x.extent) * static_cast<double>(y.extent);
  // One store of the whole pixel, which the caller's whole-pixel read can be forwarded from.
  out = MeanPixel<Pixel>(alpha, red, green, blue, extent);
}

// Sums read straight from the pixels, for worlds the host keeps no table for.
template <class Pixel>
ChannelSums<SumOf<Pixel>> DirectRectSum(const PF_EffectWorld& world, int32_t x0, int32_t y0,
                                        int32_t x1, int32_t y1) {
  ChannelSums<SumOf<Pixel>> out{};
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const Pixel& p = PixelAt<Pixel>(world, x, y);
      for (size_t c = 0; c < out.size(); ++c)
        out[c] += static_cast<SumOf<Pixel>>(p.*kChannels<Pixel>[c]);
    }
  }
  return out;
}

}  // namespace minihost
