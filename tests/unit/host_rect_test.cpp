// The records' rectangle helpers that both sides of the boundary use.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <tuple>

#include "host/pf_rect.h"

namespace {

// Gives EXPECT_EQ one value that compares all four edges at once, in the order left, top, right,
// bottom.
auto Edges(const PF_Rect& r) { return std::tuple(r.left, r.top, r.right, r.bottom); }

TEST(PfRect, IntersectAndClampDifferOnlyWhereTheRectanglesDoNotMeet) {
  struct Case {
    const char* name;
    PF_Rect rect;
    PF_Rect bounds;
    PF_Rect intersection;
    PF_Rect clamped;
  };
  const Case cases[] = {
      {"inside", {10, 20, 30, 40}, {0, 0, 100, 100}, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {"overlapping", {-5, 50, 40, 150}, {0, 0, 100, 100}, {0, 50, 40, 100}, {0, 50, 40, 100}},
      {"beyond right and bottom",
       {300, 300, 310, 320},
       {0, 0, 100, 100},
       {300, 300, 300, 300},
       {100, 100, 100, 100}},
      {"beyond left and top", {-50, -40, -10, -5}, {0, 0, 100, 100}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Edges(pf::Intersect(c.rect, c.bounds)), Edges(c.intersection));
    EXPECT_EQ(Edges(pf::ClampEdgesInto(c.rect, c.bounds)), Edges(c.clamped));
    // The two results differ in position but agree on emptiness: past the right edge the
    // intersection runs from 300 to 300 and the clamped rectangle from 100 to 100, both of zero
    // width.
    EXPECT_EQ(pf::IsEmpty(c.intersection), pf::IsEmpty(c.clamped));
  }
}

TEST(PfRect, AWorldsExtentHoldsAnEdgePastTheInt32RangeAtItsEnd) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  PF_EffectWorld world{};
  world.origin_x = -20;
  world.origin_y = 7;
  world.width = 160;
  world.height = 90;
  EXPECT_EQ(Edges(pf::ExtentOf(world)), std::tuple(-20, 7, 140, 97));
  // The right edge would be kMax - 5 + 160, which int32_t cannot hold, so it stops at kMax. Top
  // and bottom both end at kMax, which leaves the extent without height.
  world.origin_x = kMax - 5;
  world.origin_y = kMax;
  EXPECT_EQ(Edges(pf::ExtentOf(world)), std::tuple(kMax - 5, kMax, kMax, kMax));
}

}  // namespace
