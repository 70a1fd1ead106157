/*
 * Checks where a bubble is placed, how its height wraps and when it counts as visible. A newly
 * constructed BubbleRng repeats the same sequence, so tests start a fresh one per case and compare
 * the same first bubble under different fields. The cosine is passed in, which lets a test replace
 * the wobble with a constant.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "simulation/bubble_placement.h"
#include "simulation/bubble_visibility.h"

namespace spumora {
namespace {

double HalfCos(double) { return 0.5; }

BubbleField Field160x90(double size8, double amplitude = 0.0) {
  return BubbleField{amplitude, size8, {}, 80.0, 45.0, 160.0, 90.0};
}

// Replays the generator as PlaceBubble uses it: the third draw is the depth, so two draws must be
// discarded first. The factor is 1 at z = 0 and falls to 2/3 at z = Ws. A change in PlaceBubble's
// draw order must be mirrored here.
double PerspectiveOfFirstBubble(double Ws) {
  BubbleRng rng;
  for (int i = 0; i < 2; ++i) rng.Uniform();
  const double z = rng.Uniform() * Ws;
  return 2 * Ws / (z + 2 * Ws);
}

TEST(PlaceBubble, CapsTheRadiusAt320) {
  const double W = PerspectiveOfFirstBubble(160.0);
  struct Case {
    double size8;
    double r;
  };
  // The second size is chosen so that perspective brings it to exactly 320, the edge of the cap.
  const Case cases[] = {{32.0, W * 32.0}, {320.0 / W, 320.0}, {400.0, 320.0}, {8 * 50.0, 320.0}};
  for (const Case& c : cases) {
    BubbleRng rng;
    EXPECT_DOUBLE_EQ(PlaceBubble(rng, Field160x90(c.size8), HalfCos).r, c.r) << c.size8;
  }
}

TEST(PlaceBubble, WobblesThroughTheHostsCosineAndLeavesXAloneWithoutAmplitude) {
  std::vector<double> still_x;
  // K and K_end differ, so any leftover wobble would separate xe from xc or change xc between
  // runs.
  for (double K : {0.0, 1.0, 2.5}) {
    BubbleField field = Field160x90(32.0, 0.0);
    field.offsets.K = K;
    field.offsets.K_end = K + 1;
    BubbleRng rng;
    const BubblePlacement p = PlaceBubble(rng, field, [](double x) { return std::cos(x); });
    EXPECT_EQ(p.xe, p.xc);
    still_x.push_back(p.xc);
  }
  EXPECT_EQ(still_x[0], still_x[1]);
  EXPECT_EQ(still_x[0], still_x[2]);

  // Both generators yield the same bubble, so the difference in x is the wobble alone: perspective
  // times amplitude 10 times the constant cosine 0.5.
  BubbleRng plain, wobbled;
  const BubblePlacement a = PlaceBubble(plain, Field160x90(32.0, 0.0), HalfCos);
  const BubblePlacement b = PlaceBubble(wobbled, Field160x90(32.0, 10.0), HalfCos);
  const double W = PerspectiveOfFirstBubble(160.0);
  EXPECT_NEAR(b.xc - a.xc, W * 10.0 * 0.5, 1e-9);
}

TEST(PlaceBubble, TheShutterEndFollowsTheRiseToItsEnd) {
  BubbleField field = Field160x90(32.0);
  field.offsets.D = -12.0;
  field.offsets.D_end = -20.0;
  BubbleRng rng;
  const BubblePlacement p = PlaceBubble(rng, field, HalfCos);
  EXPECT_NEAR(p.ye - p.yc, PerspectiveOfFirstBubble(160.0) * -8.0, 1e-9);
}

TEST(PlaceBubble, RisesThroughABandTwiceTheLayerHeightAndWrapsAround) {
  std::vector<double> heights;
  // The band is 2 x 90 = 180 high and each D is a multiple of it, so all four heights must
  // coincide.
  for (double D : {0.0, -180.0, -360.0, 180.0}) {
    BubbleField field = Field160x90(32.0);
    field.offsets.D = D;
    field.offsets.D_end = D;
    BubbleRng rng;
    heights.push_back(PlaceBubble(rng, field, HalfCos).yc);
  }
  for (double yc : heights) EXPECT_NEAR(yc, heights[0], 1e-9);
}

TEST(WrapIntoBand, KeepsTheRemainderWithTheSignOfVThenShiftsNegativesUp) {
  struct Case {
    double v;
    double y;
  };
  // With a half height of 90, the remainder by 180 is shifted down by 90, and a result below -90
  // gains 180. So 370 leaves 10 and gives -80, while -10 becomes -100 and then 80.
  const Case cases[] = {{0, -90},  {90, 0},     {179, 89},  {180, -90}, {370, -80},
                        {-10, 80}, {-180, -90}, {-190, 80}, {-370, 80}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(WrapIntoBand(c.v, 90.0), c.y) << c.v;
}

// Touching an edge counts as visible. At (-10, -10) the square meets the corner and is kept,
// although a circle of radius 10 would not reach it.
TEST(IsBubbleVisible, KeepsBubblesWhoseSquareTouchesTheLayerRectangle) {
  struct Case {
    double xc;
    double yc;
    bool visible;
  };
  // Radius 10 against the rectangle 0..160 across and 0..90 down.
  const Case cases[] = {
      {80, 45, true},       {-10, 45, true},  {-10.001, 45, false}, {170, 45, true},
      {170.001, 45, false}, {80, -10, true},  {80, -10.5, false},   {80, 100, true},
      {80, 100.25, false},  {-10, -10, true}, {170, 100, true},     {-50, -50, false},
      {500, 45, false},     {80, 1e9, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBubbleVisible(160, 90, 10, c.xc, c.yc), c.visible) << c.xc << ", " << c.yc;
  }
}

}  // namespace
}  // namespace spumora
