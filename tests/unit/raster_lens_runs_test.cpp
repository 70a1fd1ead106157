// Rows wider than one run of the rasteriser: every disc pixel is sampled once, in raster order,
// and is laid down with its own sample, wherever the runs of its row begin and end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "raster/draw_bubble.h"
#include "raster_test_host.h"

namespace spumora {
namespace {

using minihost::World;
using raster_test::Bubble;
using raster_test::Draw;
using raster_test::FillWorld;
using raster_test::FullResolution;
using raster_test::SuiteHost;

// The liquid lens at full resolution for a pixel well inside a large layer, where no fold applies.
PF_Fixed LensX(const Bubble& b, int32_t x, int32_t y) {
  const double rp = b.r + 0.7071;
  const double dx = b.xc - x;
  const double dy = b.yc - y;
  const double d2 = dx * dx + dy * dy;
  const double f = d2 * -(1 / (rp * rp)) + 1;
  return static_cast<PF_Fixed>((f * dx + b.xc) * 65536.0);
}

TEST(LensRuns, EveryDiscPixelGetsItsOwnSampleInRasterOrderAcrossRuns) {
  // Radii whose rows span less than one run, about one, and several, with run ends landing at
  // different places in each row.
  const Bubble bubbles[] = {{20.3, 150.4, 120.2},
                            {31.6, 151.1, 119.7},
                            {32.4, 149.6, 120.5},
                            {63.8, 150.2, 120.9},
                            {118.3, 150.7, 119.4}};
  for (const Bubble& b : bubbles) {
    SCOPED_TRACE("radius " + std::to_string(b.r));
    SuiteHost host;
    host.UseFloatProbe();
    World input(minihost::Depth::k32, 300, 240);
    FillWorld(input, PF_PixelFloat{1, 1, 1, 1});
    World output(minihost::Depth::k32, 300, 240);
    Draw<PF_PixelFloat>(host, FullResolution(), b, input, output);

    const double rp = b.r + 0.7071;
    size_t expected_call = 0;
    for (int32_t y = 0; y < output.height(); ++y) {
      for (int32_t x = 0; x < output.width(); ++x) {
        const double dx = b.xc - x;
        const double dy = b.yc - y;
        const auto call = host.CallAt(output, x, y);
        if (dx * dx + dy * dy >= rp * rp) {
          ASSERT_FALSE(call) << "pixel " << x << "," << y << " lies outside the disc";
          continue;
        }
        ASSERT_TRUE(call) << "pixel " << x << "," << y << " was not drawn";
        ASSERT_EQ(output.at<PF_PixelFloat>(x, y).red, float(++expected_call))
            << "pixel " << x << "," << y << " is not the next call in raster order";
        EXPECT_EQ(call->x, LensX(b, x, y)) << "pixel " << x << "," << y;
      }
    }
    EXPECT_EQ(host.calls().size(), expected_call);
  }
}

}  // namespace
}  // namespace spumora
