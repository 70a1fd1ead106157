// The smart pair and the plain render command draw the same frame at every depth, and the plain
// command leaves a layer without pixels alone.
#include <string>

#include "tests/host/render_support.h"

namespace {

using namespace render_test;
using namespace render_test::controls;

class RenderPaths : public RenderTest {};

// Each path renders on its own new instance, so neither can reuse sums the other left in its
// sequence data.
TEST_F(RenderPaths, SmartAndPlainRendersAreIdentical) {
  struct Case {
    Depth depth;
    int32_t reflection;
    PF_Fixed shutter;
  };
  // Each depth runs once without motion blur and once with it, under the other reflection. Shutter
  // angles are fixed point with 65536 for 360 degrees, so 32768 is 180 and 16384 is 90.
  const Case cases[] = {{Depth::k8, 1, 0},     {Depth::k16, 2, 0},     {Depth::k32, 1, 0},
                        {Depth::k8, 2, 32768}, {Depth::k16, 1, 65536}, {Depth::k32, 2, 16384}};
  for (const Case& c : cases) {
    const World layer = render_test::TestLayer(c.depth, 160, 90);
    RenderOutput outputs[2];
    for (bool legacy : {false, true}) {
      Instance instance(host_);
      instance.SetParam(kAmount, ParamValue::Constant(60));
      instance.SetParam(kReflection, ParamValue::Constant(c.reflection));
      RenderSettings settings;
      settings.current_time = 20;
      settings.depth = c.depth;
      settings.shutter_angle = c.shutter;
      settings.legacy = legacy;
      // The flag doubles as the index: false fills outputs[0] through the smart pair, true fills
      // outputs[1] through the plain command.
      instance.Render(layer, settings, outputs[legacy]);
      ASSERT_EQ(outputs[legacy].result, PF_Err_NONE);
    }
    // Two empty frames would also compare equal, so the frame must first be shown to hold
    // something.
    EXPECT_FALSE(render_test::IsClear(outputs[0].world));
    EXPECT_TRUE(outputs[0].world.SamePixels(outputs[1].world))
        << int(c.depth) << "-bit, reflection " << c.reflection << ", shutter " << c.shutter;
  }
}

TEST_F(RenderPaths, APlainRenderOfALayerWithoutPixelsDrawsNothing) {
  struct Case {
    int32_t width;
    int32_t height;
  };
  for (const Case& c : {Case{0, 90}, Case{160, 0}, Case{0, 0}}) {
    for (Depth depth : {Depth::k8, Depth::k16, Depth::k32}) {
      const World layer(depth, c.width, c.height);
      Instance instance(host_);
      RenderSettings settings;
      settings.current_time = 20;
      settings.depth = depth;
      settings.legacy = true;
      RenderOutput out;
      instance.Render(layer, settings, out);
      EXPECT_EQ(out.result, PF_Err_NONE) << c.width << " x " << c.height;
      // Success alone would not show that the frame was skipped; a cached_time still at -1 shows
      // that no sums were stored for time 20.
      EXPECT_EQ(CacheOf(instance).cached_time, -1);
    }
  }
}

}  // namespace
