/*
 * Pins the folds that bring a sample position from outside the layer back into it, and the
 * fixed-point box radii used for metal bubbles. The expected values are worked by hand, over
 * several periods on both sides of zero.
 */
#include <gtest/gtest.h>

#include "raster/lens_sampler.h"
#include "raster/metal_radii.h"
#include "raster/mirror_fold.h"

namespace spumora {
namespace {

struct FoldCase {
  double v;
  double expected;
};

TEST(MirrorFold, RepeatsTheRangeAsMirroredCopies) {
  const double P = 99;  // a 100-unit-wide layer at full resolution
  // Odd copies run backwards: 103 is 4 into copy 1, giving 99 - 4 = 95. -104 is 94 into copy -2,
  // which is even, so 94 stands.
  const FoldCase cases[] = {
      {-5, 5},   {103, 95},    {-0.5, 0.5}, {0, 0},
      {99, 99},  {50.5, 50.5}, {198, 0},    {200, 2},  // second copy is upright again
      {-99, 99}, {-104, 94},                           // negative odd and even periods
      {-200, 2},
  };
  for (const FoldCase& c : cases) EXPECT_DOUBLE_EQ(MirrorFold(c.v, P), c.expected) << c.v;
}

TEST(MetalFold, KeepsTheBoxOfRadiusRInsideTheLayer) {
  const double Wmax = 99;
  const double rx = 2;
  // The period is 99 - 2 x 2 = 95 and results stay within 2 to 97. 103 is 8 into copy 1, so 99 -
  // (8 + 2) = 89.
  const FoldCase cases[] = {{-5, 7}, {103, 89}, {50, 52}, {0, 2}, {-95, 97}, {190, 2}};
  for (const FoldCase& c : cases) {
    EXPECT_DOUBLE_EQ(MetalFold(c.v, Wmax - 2 * rx, rx, Wmax), c.expected) << c.v;
  }
}

TEST(LiquidFold, PinsAnAxisWithoutPositivePeriodToZero) {
  EXPECT_DOUBLE_EQ(LiquidFold(103, 99), 95);
  EXPECT_EQ(LiquidFold(0.7, 0), 0.0);
  EXPECT_EQ(LiquidFold(-3, -0.5), 0.0);
}

TEST(MetalSamplingRadii, CarryHalfAPixelAndFormTheAreaFromTheTruncatedRadii) {
  struct Case {
    double rx, ry;
    MetalRadii expected;
  };
  // Values are 16.16, so 65536 is one pixel: radius 10 becomes 10.5 x 65536 = 688128, and the area
  // 21 x 21 x 65536 = 28901376.
  const Case cases[] = {
      {0, 0, {32768, 32768, 65536}},                  // the pixel under the point
      {10, 10, {688128, 688128, 28901376}},           // 21 x 21 pixels
      {1.25, 0, {114688, 32768, 229376}},             // 3.5 x 1 pixels
      {0.0000001, 0.0000001, {32768, 32768, 65536}},  // truncated, not rounded
  };
  for (const Case& c : cases) {
    const MetalRadii got = MetalSamplingRadii(c.rx, c.ry);
    EXPECT_EQ(got.x_radius, c.expected.x_radius) << c.rx;
    EXPECT_EQ(got.y_radius, c.expected.y_radius) << c.ry;
    EXPECT_EQ(got.area, c.expected.area) << c.rx << " " << c.ry;
  }
}

}  // namespace
}  // namespace spumora
