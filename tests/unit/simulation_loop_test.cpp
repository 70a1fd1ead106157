/*
 * Runs the whole bubble loop with recorders in place of the rasteriser and the host's progress
 * call. Each bubble is placed from the generator, culled by its position at the frame time, drawn
 * once or as blur copies, and then possibly reported. The answer to a report can end the frame.
 * Cosine and square root are passed in, so tests can force a swing or a path length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "simulation/bubble_loop.h"

namespace spumora {
namespace {

struct Draw {
  double r, xc, yc, m;
};

// The standard functions are overloaded; these wrappers give HostMath a single double version of
// each.
double HostCos(double x) { return std::cos(x); }
double HostSqrt(double x) { return std::sqrt(x); }
constexpr HostMath kMath{HostCos, HostSqrt};

// Every bubble of a 160 x 90 layer with radius 320 reaches the layer rectangle.
BubbleLoopInput AllVisible(double amount) {
  // Zeroing leaves the shutter angle at 0, so blur stays off until a test sets it, and leaves the
  // frame offsets at zero.
  BubbleLoopInput in{};
  in.field = BubbleField{10.0, 1000.0, {}, 80.0, 45.0, 160.0, 90.0};
  in.amount = amount;
  in.density = 0.5;
  return in;
}

struct Recording {
  std::vector<Draw> draws;
  std::vector<std::pair<int32_t, int32_t>> progress;
  PF_Err stop_code = 0;
  // Reports count bubbles from 1, so the default 0 matches none and the loop runs to its end.
  int32_t stop_at = 0;

  PF_Err Run(const BubbleLoopInput& in, const HostMath& math = kMath) {
    return RunBubbleLoop(
        in, math,
        [&](const BubbleCopy& c) {
          draws.push_back({c.r, c.xc, c.yc, c.alpha_scale});
        },
        [&](int32_t k, int32_t total) {
          progress.emplace_back(k, total);
          return k == stop_at ? stop_code : PF_Err_NONE;
        });
  }
};

TEST(BubbleLoop, DrawsOneBubblePerWholeUnitOfAmountAndReportsItsWholePart) {
  struct Case {
    double amount;
    size_t draws;
    std::vector<std::pair<int32_t, int32_t>> progress;
  };
  // Reports come at the first bubble and every 32 after it: 1, 33, 65. An amount of 32 therefore
  // gives one report, and 0.5 holds no whole bubble, so nothing is drawn or reported.
  const Case cases[] = {
      {0.5, 0, {}},
      {1.0, 1, {{1, 1}}},
      {2.9, 2, {{1, 2}}},
      {32.0, 32, {{1, 32}}},
      {70.25, 70, {{1, 70}, {33, 70}, {65, 70}}},
  };
  for (const Case& c : cases) {
    Recording rec;
    EXPECT_EQ(rec.Run(AllVisible(c.amount)), PF_Err_NONE);
    EXPECT_EQ(rec.draws.size(), c.draws) << c.amount;
    EXPECT_EQ(rec.progress, c.progress) << c.amount;
  }
}

TEST(BubbleLoop, DrawsTheGeneratorsBubblesInOrderAtFullStrength) {
  const BubbleLoopInput in = AllVisible(5);
  Recording rec;
  rec.Run(in);
  // A second generator replays the sequence alongside the recorded draws, so one extra or missing
  // random draw in the loop would shift every later bubble.
  BubbleRng rng;
  ASSERT_EQ(rec.draws.size(), 5u);
  for (const Draw& d : rec.draws) {
    const BubblePlacement p = PlaceBubble(rng, in.field, HostCos);
    EXPECT_EQ(d.r, p.r);
    EXPECT_EQ(d.xc, p.xc);
    EXPECT_EQ(d.yc, p.yc);
    EXPECT_EQ(d.m, 1.0);
  }
}

TEST(BubbleLoop, SkipsCulledBubblesWithoutDrawingOrReporting) {
  BubbleLoopInput in = AllVisible(40);
  // The centre is moved so far left that even a radius of 320 cannot reach the layer.
  in.field.U = -100000.0;
  Recording rec;
  EXPECT_EQ(rec.Run(in), PF_Err_NONE);
  EXPECT_TRUE(rec.draws.empty());
  EXPECT_TRUE(rec.progress.empty());
}

TEST(BubbleLoop, OnlyTheCentreAtTheFrameTimeDecidesWhetherABlurredBubbleIsDrawn) {
  // A swing of 1000 units: every bubble starts far left of the layer and ends far right of it,
  // so its path crosses the layer, yet it is culled.
  BubbleLoopInput in = AllVisible(10);
  in.field.amplitude = 1000.0;
  in.field.offsets.K = 0.0;
  in.field.offsets.K_end = 1000.0;
  in.shutter_angle = 65536;
  // A phase below 500 swings fully left and a higher one fully right, so K = 0 and K_end = 1000
  // put the two ends of the path on opposite sides.
  const HostMath swing{[](double phase) { return phase < 500.0 ? -1.0 : 1.0; }, HostSqrt};
  Recording rec;
  EXPECT_EQ(rec.Run(in, swing), PF_Err_NONE);
  EXPECT_TRUE(rec.draws.empty());
  EXPECT_TRUE(rec.progress.empty());

  // Swung the other way, with a smaller swing, the bubbles that start on the layer are drawn.
  in.field.offsets.K = 1000.0;
  in.field.offsets.K_end = 0.0;
  in.field.amplitude = 100.0;
  Recording reversed;
  reversed.Run(in, swing);
  EXPECT_FALSE(reversed.draws.empty());
}

TEST(BubbleLoop, AStopAnswerEndsTheFrameAfterThatBubbleWithTheHostsCode) {
  Recording rec;
  // 33 is the second bubble at which the loop reports; a number between reports would never be
  // matched. The 33 draws below show that a bubble is drawn before it is reported.
  rec.stop_at = 33;
  rec.stop_code = 0x1234;
  EXPECT_EQ(rec.Run(AllVisible(100)), 0x1234);
  EXPECT_EQ(rec.draws.size(), 33u);
  EXPECT_EQ(rec.progress.back(), std::make_pair(33, 100));
}

TEST(BubbleLoop, MotionBlurDrawsCopiesAlongEachBubblesPath) {
  BubbleLoopInput still = AllVisible(3);
  // A nonzero angle alone turns blur on, even without movement; 32768 is half of the full 65536.
  still.shutter_angle = 32768;
  still.field.amplitude = 0.0;
  Recording rec;
  rec.Run(still);
  ASSERT_EQ(rec.draws.size(), 6u);  // L = 0: each bubble twice, in place, at full strength
  for (size_t i = 0; i < 6; i += 2) {
    EXPECT_EQ(rec.draws[i].xc, rec.draws[i + 1].xc);
    EXPECT_EQ(rec.draws[i].yc, rec.draws[i + 1].yc);
    EXPECT_EQ(rec.draws[i].m, 1.0);
    EXPECT_EQ(rec.draws[i + 1].m, 1.0);
  }

  // The host's square root decides the length: 21 gives L = 10.5 at high quality, 2.625 in draft.
  const HostMath fixed_length{HostCos, [](double) { return 21.0; }};
  struct Case {
    double density;
    size_t copies;
    double m;
  };
  // 21 x 0.5 = 10.5 gives 12 copies of 1.2 / 11, and 21 x 0.125 = 2.625 gives 4 copies of 1.2 / 3
  // = 0.4.
  for (const Case& c : {Case{0.5, 12, 1.2 / 11}, Case{0.125, 4, 0.4}}) {
    BubbleLoopInput moving = AllVisible(2);
    moving.shutter_angle = 65536;
    moving.density = c.density;
    Recording blurred;
    blurred.Run(moving, fixed_length);
    ASSERT_EQ(blurred.draws.size(), 2 * c.copies);
    for (const Draw& d : blurred.draws) EXPECT_DOUBLE_EQ(d.m, c.m);
    // Progress counts bubbles, not copies: two bubbles produce only the report for the first.
    EXPECT_EQ(blurred.progress.size(), 1u);
  }
}

}  // namespace
}  // namespace spumora
