// The layer as the host prepares it at a downsampled resolution.
#include <gtest/gtest.h>

#include <stdexcept>

#include "minihost/host.h"

namespace {

using minihost::Depth;
using minihost::Downsample;
using minihost::World;

TEST(Downsample, RoundsOddSizesUpAtEveryDepth) {
  struct Case {
    int32_t width, height, fx, fy, out_width, out_height;
  };
  // Sizes divide by the factor and round up: 5 / 2 gives 3, 3 / 2 gives 2 and 7 / 3 gives 3. A
  // single pixel survives a factor of 4, and an empty world stays empty.
  const Case cases[] = {{5, 3, 2, 2, 3, 2},
                        {4, 4, 2, 2, 2, 2},
                        {7, 1, 3, 1, 3, 1},
                        {1, 1, 4, 4, 1, 1},
                        {0, 0, 2, 2, 0, 0}};
  for (Depth depth : {Depth::k8, Depth::k16, Depth::k32}) {
    for (const Case& c : cases) {
      const World out = Downsample(World(depth, c.width, c.height), c.fx, c.fy);
      EXPECT_EQ(out.width(), c.out_width) << int(depth) << " bits, " << c.width << "/" << c.fx;
      EXPECT_EQ(out.height(), c.out_height) << int(depth) << " bits, " << c.height << "/" << c.fy;
      EXPECT_EQ(out.depth(), depth);
      EXPECT_TRUE(out.PaddingIntact());
    }
  }
  // A factor of zero is refused with an exception instead of being used as a divisor.
  EXPECT_THROW(Downsample(World(Depth::k8, 4, 4), 0, 1), std::invalid_argument);
}

TEST(Downsample, AveragesStraightChannelsOverThePixelsOfEachBox) {
  // The last two arguments are the origin. The end of the test expects it halved: 6 becomes 3, and
  // -3 becomes -2 because -1.5 rounds down, not toward zero.
  World layer(Depth::k8, 3, 3, 6, -3);
  // A 2 x 2 box: an opaque red pixel beside three transparent black ones.
  layer.at<PF_Pixel>(0, 0) = {255, 200, 0, 0};
  layer.at<PF_Pixel>(1, 0) = {0, 0, 0, 0};
  layer.at<PF_Pixel>(0, 1) = {0, 0, 0, 0};
  layer.at<PF_Pixel>(1, 1) = {1, 1, 0, 0};
  layer.at<PF_Pixel>(2, 0) = {10, 20, 30, 40};  // the right edge: a box of two pixels
  layer.at<PF_Pixel>(2, 1) = {11, 21, 31, 41};
  layer.at<PF_Pixel>(2, 2) = {7, 8, 9, 250};  // the corner: a box of one
  const World out = Downsample(layer, 2, 2);
  ASSERT_EQ(out.width(), 2);
  ASSERT_EQ(out.height(), 2);
  const PF_Pixel box = out.at<PF_Pixel>(0, 0);
  EXPECT_EQ(box.alpha, 64);  // 256 / 4
  EXPECT_EQ(box.red, 50);    // 201 / 4 = 50.25: colours are not weighted by alpha
  const PF_Pixel edge = out.at<PF_Pixel>(1, 0);
  EXPECT_EQ(edge.alpha, 11);  // 10.5 rounds up
  // The divisor is the number of pixels really in the box: (20 + 21) / 2 = 20.5 rounds up to 21.
  // Dividing by the full four would give about 10.
  EXPECT_EQ(edge.red, 21);
  EXPECT_EQ(edge.blue, 41);
  const PF_Pixel corner = out.at<PF_Pixel>(1, 1);
  // A box of one pixel returns that pixel unchanged; a divisor of four would give about 63.
  EXPECT_EQ(corner.blue, 250);
  EXPECT_EQ(out.pf().origin_x, 3);
  EXPECT_EQ(out.pf().origin_y, -2) << "origins divide rounding down";
}

TEST(Downsample, RoundsSixteenBitMeansAndKeepsFloatMeansExact) {
  World deep(Depth::k16, 2, 1);
  deep.at<PF_Pixel16>(0, 0) = {32768, 1, 32768, 0};
  deep.at<PF_Pixel16>(1, 0) = {0, 2, 32767, 0};
  const PF_Pixel16 mean16 = Downsample(deep, 2, 1).at<PF_Pixel16>(0, 0);
  EXPECT_EQ(mean16.alpha, 16384);
  EXPECT_EQ(mean16.red, 2);        // 1.5 rounds up
  EXPECT_EQ(mean16.green, 32768);  // 32767.5 rounds up

  World floats(Depth::k32, 2, 1);
  floats.at<PF_PixelFloat>(0, 0) = {1.0f, 2.5f, -1.0f, 0.25f};
  floats.at<PF_PixelFloat>(1, 0) = {0.0f, 0.5f, 1.0f, 0.5f};
  const PF_PixelFloat mean = Downsample(floats, 2, 1).at<PF_PixelFloat>(0, 0);
  // The inputs and their means are exact in binary, so the comparisons need no tolerance: (0.25 +
  // 0.5) / 2 = 0.375.
  EXPECT_EQ(mean.alpha, 0.5f);
  EXPECT_EQ(mean.red, 1.5f);  // values beyond 1 pass through
  // -1 and 1 cancel to 0 only because negative values are kept; clamping them to 0 first would
  // give 0.5.
  EXPECT_EQ(mean.green, 0.0f);
  EXPECT_EQ(mean.blue, 0.375f);
}

}  // namespace
