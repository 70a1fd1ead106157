/*
 * Checks the subpixel sampler, which blends neighbouring pixels by the fractional part of a 16.16
 * position. Worlds are painted so that the right answer follows from the position: a constant, a
 * step between two columns, a linear ramp, or pixels that hold their own coordinates. Together
 * they pin down the weights, the rounding of halves upwards at integer depths, and the use of edge
 * pixels for positions outside the world.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "minihost_sampling_test_support.h"

namespace {

using namespace sampling_test;
using minihost::World;

constexpr PF_Fixed kPixel = 65536;

template <class Pixel>
auto Argb(const Pixel& p) {
  return std::array{p.alpha, p.red, p.green, p.blue};
}

// Positions inside, between pixels, far outside and at the extremes of 16.16.
constexpr PF_Fixed kPositions[][2] = {
    {0, 0},
    {3 * kPixel, 2 * kPixel},
    {kPixel / 3, 5 * kPixel + 12345},
    {-7 * kPixel, kPixel / 2},
    {40 * kPixel, -1},
    {INT32_MIN, INT32_MAX},
    {INT32_MAX, INT32_MIN},
    {6 * kPixel + 65535, 4 * kPixel + 1},
};

template <class Pixel>
void ExpectConstantImageIsExact(const Pixel& colour) {
  // The last centre of a 7 by 5 world is (6, 4), so the final entry of kPositions falls just
  // beyond it on both axes. The constant colour must survive there as well as between pixels,
  // whatever the weights are.
  const World world = PaintedWorld<Pixel>(7, 5, [&](int32_t, int32_t) { return colour; });
  for (const auto& xy : kPositions) {
    Pixel out{};
    ASSERT_EQ(Subpixel(world.pf(), xy[0], xy[1], out), PF_Err_NONE);
    EXPECT_EQ(Argb(out), Argb(colour)) << xy[0] << "," << xy[1];
  }
}

TEST(SubpixelSample, ReturnsAConstantImagesColourExactlyEverywhere) {
  ExpectConstantImageIsExact(PF_Pixel{255, 1, 128, 254});
  ExpectConstantImageIsExact(PF_Pixel16{32768, 1, 12345, 65535});
  ExpectConstantImageIsExact(PF_PixelFloat{0.3f, 1e-7f, 0.1f, 7.5f});
}

// Two columns 0 and `high`; the samples are taken along the top row.
template <class Pixel>
void ExpectMidpoints(decltype(Pixel::alpha) high,
                     const std::array<decltype(Pixel::alpha), 4>& expected) {
  // Both rows are alike, so the result depends on the x weights alone.
  const World world = PaintedWorld<Pixel>(2, 2, [&](int32_t x, int32_t) {
    const decltype(Pixel::alpha) v = x ? high : 0;
    return Pixel{v, v, v, v};
  });
  // A quarter, a half and a whole step from column 0 to column 1. The last x is also the last
  // centre of the world, with no column to its right.
  const PF_Fixed xs[] = {0, kPixel / 4, kPixel / 2, kPixel};
  for (size_t i = 0; i < 4; ++i) {
    Pixel out{};
    ASSERT_EQ(Subpixel(world.pf(), xs[i], 0, out), PF_Err_NONE);
    EXPECT_EQ(out.red, expected[i]) << "x " << xs[i];
    EXPECT_EQ(out.alpha, out.blue);
  }
}

TEST(SubpixelSample, InterpolatesLinearlyBetweenPixelCentresRoundingHalvesUp) {
  ExpectMidpoints<PF_Pixel>(255, {0, 64, 128, 255});  // 63.75 and 127.5 round up
  ExpectMidpoints<PF_Pixel16>(32768, {0, 8192, 16384, 32768});
  ExpectMidpoints<PF_Pixel16>(3, {0, 1, 2, 3});  // 0.75 and 1.5
  ExpectMidpoints<PF_PixelFloat>(1.0f, {0, 0.25f, 0.5f, 1.0f});
}

TEST(SubpixelSample, IsExactOnALinearRampInBothAxes) {
  // 10x + y is reproduced exactly at quarter-pixel positions, so the axes are not swapped or
  // mis-weighted.
  const World world = PaintedWorld<PF_Pixel>(8, 8, [](int32_t x, int32_t y) {
    // The largest value is 10 * 7 + 7 = 77, so the ramp fits in 8 bits without wrapping.
    const auto v = uint8_t(10 * x + y);
    return PF_Pixel{255, v, v, v};
  });
  const World ramp_float = PaintedWorld<PF_PixelFloat>(8, 8, [](int32_t x, int32_t y) {
    const float v = float(10 * x + y);
    return PF_PixelFloat{1, v, v, v};
  });
  // 28 quarter steps reach 7, the last centre. Further out the edge pixel is repeated and the ramp
  // would no longer hold.
  for (int32_t qx = 0; qx <= 28; ++qx) {
    for (int32_t qy = 0; qy <= 28; ++qy) {
      // At qx 1 and qy 0 this is 2.5, which the 8-bit world must give as 3. With the axes swapped
      // it would be 0.25 and come out as 0.
      const double expected = 10 * (qx / 4.0) + qy / 4.0;
      PF_Pixel out{};
      PF_PixelFloat out_float{};
      ASSERT_EQ(Subpixel(world.pf(), qx * kPixel / 4, qy * kPixel / 4, out), PF_Err_NONE);
      ASSERT_EQ(Subpixel(ramp_float.pf(), qx * kPixel / 4, qy * kPixel / 4, out_float),
                PF_Err_NONE);
      EXPECT_EQ(out.red, uint8_t(std::floor(expected + 0.5))) << qx << "," << qy;
      // Quarters up to 77 are exact in float, so plain equality is fair here.
      EXPECT_EQ(out_float.red, float(expected)) << qx << "," << qy;
    }
  }
}

TEST(SubpixelSample, PositionsOutsideTheWorldReadTheEdgePixels) {
  const World world = PaintedWorld<PF_Pixel16>(4, 3, [](int32_t x, int32_t y) {
    // Red holds the column, green the row and blue both, so a wrong result shows which pixel was
    // read. The bottom right corner, for example, is 3, 2 and 302.
    return PF_Pixel16{32768, uint16_t(x), uint16_t(y), uint16_t(100 * x + y)};
  });
  struct Case {
    PF_Fixed x, y;
    uint16_t expected_x, expected_y;
  };
  const Case cases[] = {
      {-5 * kPixel, kPixel, 0, 1},     {-1, 2 * kPixel, 0, 2},     // left
      {10 * kPixel, kPixel, 3, 1},     {3 * kPixel + 1, 0, 3, 0},  // right: beyond the last centre
      {2 * kPixel, -kPixel / 2, 2, 0}, {kPixel, 50 * kPixel, 1, 2},   // above, below
      {INT32_MIN, INT32_MIN, 0, 0},    {INT32_MAX, INT32_MAX, 3, 2},  // corners
  };
  for (const Case& c : cases) {
    PF_Pixel16 out{};
    ASSERT_EQ(Subpixel(world.pf(), c.x, c.y, out), PF_Err_NONE);
    EXPECT_EQ(out.red, c.expected_x) << c.x << "," << c.y;
    EXPECT_EQ(out.green, c.expected_y) << c.x << "," << c.y;
    EXPECT_EQ(out.blue, 100 * c.expected_x + c.expected_y) << c.x << "," << c.y;
  }
}

TEST(SubpixelSample, ASinglePixelWorldIsThatPixelEverywhere) {
  const World world = PaintedWorld<PF_Pixel>(1, 1, [](int32_t, int32_t) {
    // Four different channel values expose a swapped channel, and neither axis has a second pixel
    // to blend with.
    return PF_Pixel{9, 8, 7, 6};
  });
  for (const auto& xy : kPositions) {
    PF_Pixel out{};
    ASSERT_EQ(Subpixel(world.pf(), xy[0], xy[1], out), PF_Err_NONE);
    EXPECT_EQ(Argb(out), (std::array<uint8_t, 4>{9, 8, 7, 6}));
  }
}

}  // namespace
