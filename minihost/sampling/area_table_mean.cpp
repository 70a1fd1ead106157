/*
 * Turns one box axis into weighted cell runs, out of line.
 */
#include "minihost/sampling/area_table_mean.h"

namespace minihost {

AxisCover CoverAxis(PF_Fixed centre, PF_Fixed radius, int32_t size) {
  // `size` must be at least 1, since SpanAxis clamps to [0, size - 1].
  return CoverOfSpan(SpanAxis(centre, radius, size));
}

}  // namespace minihost
