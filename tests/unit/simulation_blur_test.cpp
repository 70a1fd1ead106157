/*
 * Checks how a bubble's path is measured and split into blur copies. The planned copies are
 * gathered through the drawing callback, in drawing order, so count, share and position can be
 * tested without rasterising anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "simulation/motion_blur.h"

namespace spumora {
namespace {

struct Copy {
  double r, x, y, m;
};

std::vector<Copy> CopiesAlong(const BubblePlacement& p, double L) {
  std::vector<Copy> copies;
  DrawBlurCopies(p, PlanBlurCopies(L), [&](const BubbleCopy& c) {
    copies.push_back({c.r, c.xc, c.yc, c.alpha_scale});
  });
  return copies;
}

TEST(MotionBlur, CopyCountsAndSharesFollowThePathLength) {
  struct Case {
    double L;
    size_t copies;
    double m;
  };
  // Above L = 1 the rows follow floor(L) + 2 copies, capped at 201, each with a share of 1.2 /
  // (copies - 1): 1.5 gives 3 copies of 0.6. Up to L = 1 there are two copies at full strength.
  // Infinity must end at the cap as well.
  const Case cases[] = {
      {0.0, 2, 1.0},        {1.0, 2, 1.0},
      {1.5, 3, 0.6},        {2.0, 4, 0.4},
      {10.5, 12, 1.2 / 11}, {199.9, 201, 0.006},
      {500.0, 201, 0.006},  {std::numeric_limits<double>::infinity(), 201, 0.006},
  };
  const BubblePlacement p{24.0, 10.0, 20.0, 110.0, -30.0};
  for (const Case& c : cases) {
    const std::vector<Copy> copies = CopiesAlong(p, c.L);
    // This must be fatal: front() and back() below are undefined on an empty vector.
    ASSERT_EQ(copies.size(), c.copies) << c.L;
    for (const Copy& copy : copies) {
      EXPECT_DOUBLE_EQ(copy.m, c.m) << c.L;
      EXPECT_EQ(copy.r, 24.0);
    }
    // Both ends are drawn: the first copy at the frame time, the last at the shutter's end.
    EXPECT_EQ(copies.front().x, 10.0);
    EXPECT_EQ(copies.front().y, 20.0);
    EXPECT_NEAR(copies.back().x, 110.0, 1e-9) << c.L;
    EXPECT_NEAR(copies.back().y, -30.0, 1e-9) << c.L;
  }
}

TEST(MotionBlur, CopiesOfAStillBubbleLieOnTopOfEachOther) {
  const BubblePlacement still{5.0, 40.0, 30.0, 40.0, 30.0};
  const std::vector<Copy> copies = CopiesAlong(still, 0.0);
  ASSERT_EQ(copies.size(), 2u);
  for (const Copy& copy : copies) {
    EXPECT_EQ(copy.x, 40.0);
    EXPECT_EQ(copy.y, 30.0);
    EXPECT_EQ(copy.m, 1.0);
  }
}

TEST(MotionBlur, PathLengthUsesTheGivenSquareRootAndTheQualitysDensity) {
  const BubblePlacement p{5.0, 0.0, 0.0, 3.0, 4.0};
  // The squared distance is 9 + 16 = 25. An identity function in place of the root gives 25 x 0.5
  // = 12.5, which shows that the passed function is the one used; a real root gives 5 x 0.5, or 5
  // x 0.125 in draft.
  EXPECT_EQ(BlurLength(p, BlurDensity(true), [](double v) { return v; }), 12.5);
  EXPECT_EQ(BlurLength(p, BlurDensity(true), [](double v) { return std::sqrt(v); }), 2.5);
  EXPECT_EQ(BlurLength(p, BlurDensity(false), [](double v) { return std::sqrt(v); }), 0.625);
}

}  // namespace
}  // namespace spumora
