/*
 * Turns a box on one axis into one to three runs of cells, each run with a single weight per cell.
 * Weight times run length, summed over the runs, equals the extent.
 */
#include "minihost/area_table_mean.h"

#include <algorithm>

namespace minihost {

AxisCover CoverAxis(PF_Fixed centre, PF_Fixed radius, int32_t size) {
  constexpr int64_t kPixel = 1 << 16;
  // Shifted by half a pixel, so that cell i covers [i, i + 1) pixels.
  const int64_t middle = int64_t{centre} + kPixel / 2;
  const int64_t reach = std::max<int64_t>(radius, 0);
  const int64_t lo = std::max<int64_t>(middle - reach, 0);
  const int64_t hi = std::min<int64_t>(middle + reach, int64_t{size} * kPixel);

  AxisCover cover{};
  // Taken for a zero radius or a box wholly off the axis. Weight and extent of 1 give the nearest
  // cell's own value and keep the divisor above zero; size must be at least 1.
  if (hi <= lo) {
    const auto nearest = static_cast<int32_t>(std::clamp<int64_t>(middle >> 16, 0, size - 1));
    cover.runs[0] = CellRun{nearest, nearest + 1, 1};
    cover.count = 1;
    cover.extent = 1;
    return cover;
  }
  cover.extent = hi - lo;
  const auto first = static_cast<int32_t>(lo >> 16);
  // hi is exclusive, so a box ending exactly on a cell boundary gains no run of zero weight.
  const auto last = static_cast<int32_t>((hi - 1) >> 16);
  if (first == last) {
    cover.runs[0] = CellRun{first, first + 1, hi - lo};
    cover.count = 1;
    return cover;
  }
  // With centre 0, radius 65536 and size 4, lo is 0 and hi 98304: cell 0 weighs 65536, cell 1
  // weighs 32768.
  cover.runs[cover.count++] = CellRun{first, first + 1, (int64_t{first} + 1) * kPixel - lo};
  if (last > first + 1) cover.runs[cover.count++] = CellRun{first + 1, last, kPixel};
  cover.runs[cover.count++] = CellRun{last, last + 1, hi - int64_t{last} * kPixel};
  return cover;
}

}  // namespace minihost
