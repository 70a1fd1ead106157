// Values at the far ends of what a host may send, through the built module: layers so wide that
// sample positions leave the range of 16.16 fixed point, scales without a size, times at the end
// of the 32-bit range. Each frame must finish with a result and no undefined behaviour (the
// sanitizer builds run these too), drawing only within the output's pixels.
#include <limits>
#include <string>

#include "tests/host/render_support.h"

namespace {

using namespace render_test;
using namespace render_test::controls;

class ExtremeInputs : public RenderTest {
 protected:
  RenderOutput Render(const World& layer, const RenderSettings& settings, int32_t reflection,
                      double amount, double size) {
    Instance instance(host_);
    instance.SetParam(kAmount, ParamValue::Constant(amount));
    instance.SetParam(kSize, ParamValue::Constant(size));
    instance.SetParam(kReflection, ParamValue::Constant(reflection));
    RenderOutput out;
    instance.Render(layer, settings, out);
    const bool has_pixels = out.world.width() > 0 && out.world.height() > 0;
    EXPECT_TRUE(!has_pixels || out.world.PaddingIntact());
    return out;
  }
};

// At ten output pixels per layer-space unit a disc spans thousands of pixels, and on a layer tens
// of thousands of pixels wide its sample positions pass 32768 pixels, beyond 16.16 fixed point.
TEST_F(ExtremeInputs, SamplePositionsBeyondFixedPointRangeAreHeldAtItsEnds) {
  struct Case {
    const char* what;
    int32_t width;
    int32_t height;
    PF_RationalScale pixel_aspect;
    int32_t reflection;
  };
  const Case cases[] = {
      {"metal, one row: the point is not folded", 40000, 1, {1, 10}, 2},
      {"metal, two rows", 36000, 2, {1, 10}, 2},
      {"liquid, folded into a layer wider than 32768 pixels", 40000, 1, {1, 1}, 1},
  };
  for (const Case& c : cases) {
    World layer = render_test::TestLayer(Depth::k8, c.width, c.height);
    RenderSettings settings;
    settings.current_time = 7;
    settings.pixel_aspect_ratio = c.pixel_aspect;
    const RenderOutput out = Render(layer, settings, c.reflection, 60, 50);
    EXPECT_EQ(out.result, PF_Err_NONE) << c.what;
    EXPECT_FALSE(render_test::IsClear(out.world)) << c.what;
  }
}

// A host may hand over a scale of 0 or with a zero denominator; the frame then has no finite
// size in layer space and nothing can be placed in it.
TEST_F(ExtremeInputs, ScalesWithoutASizeDrawNothing) {
  struct Case {
    const char* what;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect;
  };
  const Case cases[] = {
      {"horizontal downsample 0", {0, 1}, {1, 1}, {1, 1}},
      {"vertical downsample 0", {1, 1}, {0, 1}, {1, 1}},
      {"horizontal downsample over 0", {1, 0}, {1, 1}, {1, 1}},
      {"vertical downsample over 0", {1, 1}, {1, 0}, {1, 1}},
      {"pixel aspect 0", {1, 1}, {1, 1}, {0, 1}},
      {"pixel aspect over 0", {1, 1}, {1, 1}, {1, 0}},
      {"both scales 0 over 0", {0, 0}, {0, 0}, {1, 1}},
  };
  for (const Case& c : cases) {
    for (int32_t reflection : {1, 2}) {
      const World layer = render_test::TestLayer(Depth::k16, 48, 32);
      RenderSettings settings;
      settings.depth = Depth::k16;
      settings.current_time = 3;
      settings.shutter_angle = 65536;
      settings.downsample_x = c.downsample_x;
      settings.downsample_y = c.downsample_y;
      settings.pixel_aspect_ratio = c.pixel_aspect;
      const RenderOutput out = Render(layer, settings, reflection, 40, 4);
      EXPECT_EQ(out.result, PF_Err_NONE) << c.what;
      EXPECT_TRUE(render_test::IsClear(out.world)) << c.what << ", reflection " << reflection;
    }
  }
}

// An empty request comes back as the frame's rectangle unchanged, edges and all; the host sizes
// the output from it, so edges at the two ends of the int32 range must give an empty world.
TEST_F(ExtremeInputs, EmptyRequestsSpanningTheInt32RangeGiveAnEmptyFrame) {
  constexpr int32_t kLow = std::numeric_limits<int32_t>::min();
  constexpr int32_t kHigh = std::numeric_limits<int32_t>::max();
  const PF_Rect requests[] = {{kLow, 0, kHigh, 0}, {0, kLow, 0, kHigh}, {kHigh, kHigh, kLow, kLow}};
  for (const PF_Rect& request : requests) {
    const World layer = render_test::TestLayer(Depth::k8, 16, 16);
    RenderSettings settings;
    settings.request = request;
    const RenderOutput out = Render(layer, settings, 1, 20, 2);
    EXPECT_EQ(out.result, PF_Err_NONE) << request.left << "," << request.top;
    EXPECT_TRUE(out.world.width() == 0 || out.world.height() == 0);
  }
}

}  // namespace
