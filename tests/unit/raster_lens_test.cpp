#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "raster/draw_bubble.h"
#include "raster_test_host.h"

namespace spumora {
namespace {

using minihost::Depth;
using minihost::World;
using raster_test::Bubble;
using raster_test::Draw;
using raster_test::FillWorld;
using raster_test::FullResolution;
using raster_test::Geometry;
using raster_test::SamplingCall;
using raster_test::SuiteHost;

constexpr PF_Fixed kPixel = 65536;

// Draws one bubble through the recording float suite and returns the call made for output pixel
// (x, y).
struct Probe {
  SuiteHost host;
  World input;
  World output;

  Probe(int32_t input_width, int32_t input_height, int32_t output_width, int32_t output_height,
        int32_t output_origin_x = 0, int32_t output_origin_y = 0)
      : input(Depth::k32, input_width, input_height),
        output(Depth::k32, output_width, output_height, output_origin_x, output_origin_y) {
    host.UseFloatProbe();
    FillWorld(input, PF_PixelFloat{1, 1, 1, 1});
  }

  SamplingCall CallAt(const FrameGeometry& g, const Bubble& b, int32_t x, int32_t y) {
    Draw<PF_PixelFloat>(host, g, b, input, output);
    const std::optional<SamplingCall> call = host.CallAt(output, x, y);
    EXPECT_TRUE(call.has_value()) << "pixel " << x << "," << y << " was not sampled";
    return call.value_or(SamplingCall{});
  }
};

TEST(LensSampling, TheCentrePixelSamplesTheCentreItself) {
  struct Case {
    const char* name;
    FrameGeometry geometry;
    Bubble bubble;
    int32_t px, py;  // the output pixel under the centre
    PF_Fixed x, y;   // the input position sampled there
  };
  const Case cases[] = {
      {"liquid, full resolution", FullResolution(), {6, 10, 12}, 10, 12, 10 * kPixel, 12 * kPixel},
      {"metal, full resolution",
       FullResolution(),
       {6, 10, 12, false},
       10,
       12,
       10 * kPixel,
       12 * kPixel},
      {"liquid, half resolution", Geometry(2, 2), {12, 20, 24}, 10, 12, 10 * kPixel, 12 * kPixel},
      {"liquid, wide pixels", Geometry(2, 1), {12, 20, 12}, 10, 12, 10 * kPixel, 12 * kPixel},
      {"metal, wide pixels", Geometry(2, 1), {12, 20, 12, false}, 10, 12, 10 * kPixel, 12 * kPixel},
  };
  for (const Case& c : cases) {
    Probe probe(30, 30, 30, 30);
    const SamplingCall call = probe.CallAt(c.geometry, c.bubble, c.px, c.py);
    EXPECT_EQ(call.area, !c.bubble.liquid) << c.name;
    EXPECT_EQ(call.x, c.x) << c.name;
    EXPECT_EQ(call.y, c.y) << c.name;
    EXPECT_EQ(call.params.src, &probe.input.pf()) << c.name;
    if (call.area) {
      EXPECT_EQ(call.params.x_radius, 32768) << c.name;
      EXPECT_EQ(call.params.y_radius, 32768) << c.name;
      EXPECT_EQ(call.params.area, 65536) << c.name;
    } else {
      EXPECT_EQ(call.params.x_radius, 0) << c.name;
      EXPECT_EQ(call.params.area, 0) << c.name;
    }
  }
}

TEST(LensSampling, SamplePointsOutsideTheLayerAreFoldedBackIntoIt) {
  // The output world sits at an offset in the layer, so the centre pixel looks at layer
  // position (10 + origin_x, 10 + origin_y) of a 100 x 100 input (Wmax = Hmax = 99).
  struct Case {
    const char* name;
    bool liquid;
    int32_t origin_x, origin_y;
    PF_Fixed x, y;
  };
  const Case cases[] = {
      {"liquid left and below", true, -15, 93, 5 * kPixel, 95 * kPixel},
      {"liquid right and above", true, 93, -15, 95 * kPixel, 5 * kPixel},
      {"liquid inside", true, 20, 30, 30 * kPixel, 40 * kPixel},
      {"metal centre: radius 0, folded within the whole layer", false, -15, 93, 5 * kPixel,
       95 * kPixel},
  };
  for (const Case& c : cases) {
    Probe probe(100, 100, 21, 21, c.origin_x, c.origin_y);
    const SamplingCall call = probe.CallAt(FullResolution(), Bubble{5, 10, 10, c.liquid}, 10, 10);
    EXPECT_EQ(call.x, c.x) << c.name;
    EXPECT_EQ(call.y, c.y) << c.name;
  }
}

TEST(LensSampling, InputOriginCountsAgainstTheOutputOrigin) {
  Probe probe(100, 100, 21, 21, 30, 30);
  probe.input = World(Depth::k32, 100, 100, 10, 25);
  FillWorld(probe.input, PF_PixelFloat{1, 1, 1, 1});
  const SamplingCall call = probe.CallAt(Geometry(2, 2), Bubble{8, 20, 20}, 10, 10);
  EXPECT_EQ(call.x, (20 + 40) * kPixel / 2);  // (30 - 10) x 2 layer units further right
  EXPECT_EQ(call.y, (20 + 10) * kPixel / 2);
}

TEST(LensSampling, ALayerTooNarrowToFoldIsSampledAtItsFirstColumnByLiquid) {
  Probe probe(1, 40, 30, 30);  // Wmax = 0
  Draw<PF_PixelFloat>(probe.host, FullResolution(), Bubble{6, 15, 15}, probe.input, probe.output);
  ASSERT_FALSE(probe.host.calls().empty());
  for (const SamplingCall& call : probe.host.calls()) EXPECT_EQ(call.x, 0);
}

TEST(LensSampling, MetalOnALayerTooSmallForItsBoxSamplesUnfolded) {
  Probe probe(2, 40, 30, 30, -15, 0);  // Wmax = 1, so Wmax - 2 rx is at most 1
  const SamplingCall call = probe.CallAt(FullResolution(), Bubble{5, 10, 10, false}, 10, 10);
  EXPECT_EQ(call.x, -5 * kPixel);
  EXPECT_EQ(call.y, 10 * kPixel);
}

TEST(LensSampling, LiquidShrinksAndMetalMagnifiesTheViewThroughTheCentre) {
  // The pixel 3 to the right of the centre samples to its left: liquid by less than 3, metal by
  // more.
  Probe liquid(40, 40, 40, 40);
  const SamplingCall l = liquid.CallAt(FullResolution(), Bubble{10, 20, 20}, 23, 20);
  EXPECT_GT(l.x, 17 * kPixel);
  EXPECT_LT(l.x, 20 * kPixel);
  EXPECT_EQ(l.y, 20 * kPixel);

  Probe metal(40, 40, 40, 40);
  const SamplingCall m = metal.CallAt(FullResolution(), Bubble{10, 20, 20, false}, 23, 20);
  EXPECT_LT(m.x, 17 * kPixel);
  EXPECT_GT(m.x, 14 * kPixel);
  EXPECT_NEAR(m.y, 20 * kPixel, kPixel / 20);  // shifted by the box radius of the fold
}

TEST(LensSampling, MetalBoxGrowsFromHalfAPixelToAboutATwentyFourthOfTheRadius) {
  // Radius 240 at full resolution: the box radius reaches about r'/24 = 10 at the rim.
  Probe probe(500, 500, 500, 500);
  Draw<PF_PixelFloat>(probe.host, FullResolution(), Bubble{240, 250, 250, false}, probe.input,
                      probe.output);
  PF_Fixed widest = 0;
  for (const SamplingCall& call : probe.host.calls()) {
    ASSERT_TRUE(call.area);
    EXPECT_EQ(call.params.x_radius, call.params.y_radius);
    EXPECT_EQ(call.params.area, ((int64_t{call.params.x_radius} * call.params.y_radius) >> 16) * 4);
    widest = std::max(widest, call.params.x_radius);
  }
  const double rim = (240 + 0.7071) / 24;
  EXPECT_NEAR(widest, rim * kPixel + 32768, 0.05 * kPixel);
  EXPECT_EQ(probe.host.CallAt(probe.output, 250, 250)->params.x_radius, 32768);
}

TEST(LensSampling, MetalBoxRadiiAreInInputPixelsOnEachAxis) {
  // Pixels twice as wide as tall: the box spans half as many input pixels across as down.
  Probe probe(100, 100, 100, 100);
  Draw<PF_PixelFloat>(probe.host, Geometry(2, 1), Bubble{60, 100, 50, false}, probe.input,
                      probe.output);
  ASSERT_FALSE(probe.host.calls().empty());
  for (const SamplingCall& call : probe.host.calls()) {
    const double across = call.params.x_radius - 32768.0;
    const double down = call.params.y_radius - 32768.0;
    EXPECT_NEAR(across, down / 2, 1.0);
  }
}

}  // namespace
}  // namespace spumora
