#include <gtest/gtest.h>

#include <limits>

#include "simulation/time_steps.h"

namespace spumora {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

struct FollowCase {
  int32_t cached_time;
  int32_t lts;
  int32_t T;
  bool follows;
};

TEST(FollowsCachedFrame, OnlyARenderedFrameOneLayerFrameBeforeCounts) {
  const FollowCase cases[] = {
      {49, 1, 50, true},         {48, 2, 50, true},
      {48, 1, 50, false},  // a frame skipped
      {50, 1, 50, false},  // the same frame again
      {51, -1, 50, true},  // time-reversed layer
      {-1, 1, 0, false},   // a fresh cache is no frame, even before time 0
      {-1, 2, 1, false},         {-2, 2, 0, false},
      {kMax, 1, kMin, false},  // would match if the sum wrapped around
      {kMax - 1, 1, kMax, true}, {0, kMin, kMin, true},
  };
  for (const FollowCase& c : cases) {
    EXPECT_EQ(FollowsCachedFrame(c.cached_time, c.lts, c.T), c.follows)
        << c.cached_time << " + " << c.lts << " vs " << c.T;
  }
}

struct PlanCase {
  int32_t T;
  int32_t lts;
  int64_t whole_steps;
  double frac;
};

TEST(PlanFromZero, SplitsTheFrameTimeIntoWholeLayerFramesAndAFraction) {
  const PlanCase cases[] = {
      {50, 1, 50, 0.0},     {0, 1, 0, 0.0},           {49, 2, 24, 0.5}, {1, 4, 0, 0.25},
      {kMax, 1, kMax, 0.0}, {kMax, 2, kMax / 2, 0.5}, {6, -4, -2, 0.5},  // a negative step leaves
                                                                         // no whole steps
  };
  for (const PlanCase& c : cases) {
    const StepPlan plan = PlanFromZero(c.T, c.lts);
    EXPECT_EQ(plan.whole_steps, c.whole_steps) << c.T << " / " << c.lts;
    EXPECT_EQ(plan.frac, c.frac) << c.T << " / " << c.lts;
  }
}

TEST(StepTimes, AreFormedWithoutOverflowAndHeldAtTheEndsOfTheTimeRange) {
  EXPECT_EQ(StepTime(24, 2), 48);
  EXPECT_EQ(StepTime(25, 2), 50);
  EXPECT_EQ(StepTime(int64_t(kMax / 2) + 1, 2), kMax);  // (n + 1) x lts just past the range
  EXPECT_EQ(StepTime(-3, kMax), kMin);
  EXPECT_EQ(OneFrameLater(50, 1), 51);
  EXPECT_EQ(OneFrameLater(kMax, 1), kMax);
  EXPECT_EQ(OneFrameLater(kMax - 10, kMax), kMax);
  EXPECT_EQ(OneFrameLater(0, kMin), kMin);
  EXPECT_EQ(OneFrameLater(5, -2), 3);
}

}  // namespace
}  // namespace spumora
