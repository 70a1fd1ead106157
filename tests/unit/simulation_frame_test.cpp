/*
 * Checks the per-frame values the simulation starts from: scales between pixels and layer units,
 * the layer's centre, and the rise and wobble offsets. Scales are derived first, since both the
 * rasteriser's geometry and the centre are built from them. Offsets come from control sums already
 * integrated over time, plus the current controls for the shutter's end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "simulation/frame_offsets.h"
#include "simulation/frame_scales.h"

namespace spumora {
namespace {

FrameResolution Resolution(PF_RationalScale down_x, PF_RationalScale down_y,
                           PF_RationalScale aspect) {
  return FrameResolution{down_x, down_y, aspect};
}

PF_EffectWorld WorldOf(int32_t width, int32_t height, int32_t origin_x = 0, int32_t origin_y = 0) {
  PF_EffectWorld world{};
  world.width = width;
  world.height = height;
  world.origin_x = origin_x;
  world.origin_y = origin_y;
  return world;
}

TEST(FrameScales, FollowTheDownsampleAndThePixelAspect) {
  struct Case {
    FrameResolution resolution;
    PF_EffectWorld input;
    FrameScales expected;
  };
  // A scale is the downsample divided by the pixel aspect, and l is its inverse. In the last row
  // 1/4 over 1/2 gives sx = 0.5, so lx = 2 and 100 pixels span 200 units. The average is taken
  // over lx and ly, as in (2 + 1) / 2 = 1.5.
  const Case cases[] = {
      {Resolution({1, 1}, {1, 1}, {1, 1}), WorldOf(160, 90), {1, 1, 160, 1, 1, 90, 1}},
      {Resolution({1, 2}, {1, 2}, {1, 1}), WorldOf(960, 540), {0.5, 2, 1920, 0.5, 2, 1080, 2}},
      {Resolution({1, 1}, {1, 1}, {2, 1}), WorldOf(960, 1080), {0.5, 2, 1920, 1, 1, 1080, 1.5}},
      {Resolution({1, 4}, {1, 2}, {1, 2}), WorldOf(100, 50), {0.5, 2, 200, 0.5, 2, 100, 2}},
  };
  for (const Case& c : cases) {
    const FrameScales s = FrameScalesOf(c.resolution, c.input);
    // Exact comparison works because these values are all exactly representable in binary.
    EXPECT_EQ(s.sx, c.expected.sx);
    EXPECT_EQ(s.lx, c.expected.lx);
    EXPECT_EQ(s.Ws, c.expected.Ws);
    EXPECT_EQ(s.sy, c.expected.sy);
    EXPECT_EQ(s.ly, c.expected.ly);
    EXPECT_EQ(s.Hs, c.expected.Hs);
    EXPECT_EQ(s.avg, c.expected.avg);
  }
}

TEST(FrameScales, HalfResolutionGivesTheRasterisersGeometry) {
  const FrameScales s = FrameScalesOf(Resolution({1, 2}, {1, 2}, {1, 1}), WorldOf(960, 540));
  const FrameGeometry g = GeometryOf(s);
  EXPECT_EQ(g.avg, 2.0);
  EXPECT_EQ(g.lx, 2.0);
  EXPECT_EQ(g.ly, 2.0);
  EXPECT_EQ(g.sx, 0.5);
  EXPECT_EQ(g.sy, 0.5);
  // 0.5 in 16.16 fixed point is 0.5 x 65536.
  EXPECT_EQ(g.sx_fixed, 32768.0);
  EXPECT_EQ(g.sy_fixed, 32768.0);
}

TEST(LayerCentre, IsMeasuredFromTheOutputWorldsCornerInLayerSpace) {
  const FrameScales s = FrameScalesOf(Resolution({1, 2}, {1, 1}, {1, 1}), WorldOf(80, 90));
  const LayerCentre same = LayerCentreOf(s, WorldOf(80, 90), WorldOf(80, 90));
  EXPECT_EQ(same.U, 80.0);
  EXPECT_EQ(same.V, 45.0);
  // An output world starting 10 pixels right and 5 down of the input's corner.
  const LayerCentre shifted = LayerCentreOf(s, WorldOf(80, 90, -3, 2), WorldOf(20, 20, 7, 7));
  // Only the difference between the origins counts: 7 - (-3) = 10 across and 7 - 2 = 5 down,
  // scaled to layer units. The output's own 20 x 20 size has no effect.
  EXPECT_EQ(shifted.U, 80.0 - 10 * 2.0);
  EXPECT_EQ(shifted.V, 45.0 - 5 * 1.0);
}

TEST(FrameOffsets, OneUnitOfSpeedRises128UnitsAndOneOfFrequencyTurnsOnceEachSecond) {
  // Two seconds at 25 frames per second, speed 1 and frequency 1.
  const IntegratedSums two_seconds{50 * 65536.0, 50 * 65536.0};
  // Sums hold raw 16.16 values per layer frame. The rise is 50 x 65536 / (25 x 512) = 256,
  // negative because up is towards smaller y; the phase is 50 / 25 = 2 turns.
  const FrameOffsets o = OffsetsOf(two_seconds, 1.0, 1.0, 0, 1, 25);
  EXPECT_EQ(o.D, -256.0);
  EXPECT_EQ(o.D_end, -256.0);  // no shutter: the end is the frame time
  EXPECT_NEAR(o.K, 2 * 2 * M_PI, 1e-12);
  EXPECT_EQ(o.K_end, o.K);

  // A full 360 degree shutter reaches one layer frame further at the next frame's controls.
  const FrameOffsets open = OffsetsOf(two_seconds, 2.0, 0.5, 65536, 1, 25);
  // The extra frame uses the speed passed in, 2.0, not the average of the sum: 52 x 65536 / 12800
  // = 266.24 units of rise.
  EXPECT_EQ(open.D_end, -(2.0 * 65536 + 50 * 65536.0) / (25 * 512.0));
  EXPECT_NEAR(open.K_end - open.K, 0.5 * 2 * M_PI / 25, 1e-12);
}

TEST(FrameOffsets, ALargeTimeScaleDoesNotWrapItsProducts) {
  // In 32 bits, 2^24 x 512 = 2^33 would wrap to a zero divisor.
  const uint32_t ts = 1u << 24;  // ts x 512 and ts x 65536 exceed 32 bits
  const IntegratedSums sums{double(ts) * 65536.0, double(ts) * 65536.0};
  const FrameOffsets o = OffsetsOf(sums, 0.0, 0.0, 0, 1, ts);
  EXPECT_EQ(o.D, -128.0);
  EXPECT_NEAR(o.K, 2 * M_PI, 1e-12);
}

TEST(FrameOffsets, ATimeReversedLayerMovesTheOtherWay) {
  // The layer's time step of -1 flips the sign of the same 256 units.
  const FrameOffsets o = OffsetsOf({50 * 65536.0, 0.0}, 1.0, 0.0, 0, -1, 25);
  EXPECT_EQ(o.D, 256.0);
}

}  // namespace
}  // namespace spumora
