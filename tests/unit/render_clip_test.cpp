/*
 * Checks that ClipRectToRequest, which edits its rectangle in place, confines it to the requested
 * area.
 */
#include <gtest/gtest.h>

#include "render/render_frame.h"

namespace spumora {
namespace {

struct ClipCase {
  PF_Rect request;
  PF_Rect rect;
  PF_Rect expected;
};

// EXPECT_EQ could not find an operator declared in this namespace for a global type, hence
// EXPECT_TRUE below.
bool operator==(const PF_Rect& a, const PF_Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(ClipRectToRequest, ClampsEachEdgeIntoTheRequestOrCopiesAnEmptyRequest) {
  const PF_Rect layer{0, 0, 1920, 1080};
  // Each edge is clamped on its own: against a request from 2000 to 2100, both 0 and 1920 move up
  // to 2000, leaving zero width.
  const ClipCase cases[] = {
      {{10, 20, 110, 220}, layer, {10, 20, 110, 220}},
      {{100, 100, 3000, 2000}, layer, {100, 100, 1920, 1080}},
      {{2000, 0, 2100, 100}, layer, {2000, 0, 2000, 100}},  // beyond the layer: empty, not inverted
      {{-50, -50, 10, 10}, layer, {0, 0, 10, 10}},
      {{5, 5, 5, 9}, layer, {5, 5, 5, 9}},  // empty request is copied
      {{8, 9, 4, 3}, layer, {8, 9, 4, 3}},
  };
  for (const ClipCase& c : cases) {
    PF_Rect rect = c.rect;
    ClipRectToRequest(c.request, rect);
    EXPECT_TRUE(rect == c.expected)
        << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
  }
}

}  // namespace
}  // namespace spumora
