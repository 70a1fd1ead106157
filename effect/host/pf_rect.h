// Helpers for the records' rectangles, shared by the effect and the tools: half-open (right and
// bottom exclusive), and never inverted where a result is empty.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "host/pf_types.h"

namespace pf {

inline bool IsEmpty(const PF_Rect& rect) {
  return rect.left >= rect.right || rect.top >= rect.bottom;
}

// Where a world lies in its layer: its origin and size. An edge past the int32 range is held at
// the range's end.
inline PF_Rect ExtentOf(const PF_EffectWorld& world) {
  const auto edge = [](int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
  };
  return PF_Rect{world.origin_x, world.origin_y, edge(int64_t{world.origin_x} + world.width),
                 edge(int64_t{world.origin_y} + world.height)};
}

// The pixels in both; where they do not meet, an empty rectangle at the larger left and top.
inline PF_Rect Intersect(const PF_Rect& a, const PF_Rect& b) {
  PF_Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

// Each edge of `rect` held within the span of `bounds` (not empty) on its axis. Unlike Intersect,
// a rectangle beyond `bounds` collapses onto the bounds' nearer edge.
inline PF_Rect ClampEdgesInto(const PF_Rect& rect, const PF_Rect& bounds) {
  return PF_Rect{std::clamp(rect.left, bounds.left, bounds.right),
                 std::clamp(rect.top, bounds.top, bounds.bottom),
                 std::clamp(rect.right, bounds.left, bounds.right),
                 std::clamp(rect.bottom, bounds.top, bounds.bottom)};
}

}  // namespace pf
