// Our own hosts' runs of boxes change how a metal frame reaches the host, not its bytes: with the
// run sampling suite offered and withheld (as the real host has none) every depth renders the
// same frame, sparse and dense, with motion blur, with shading and at a downsample.
#include <string>

#include "tests/host/render_support.h"

namespace {

using namespace render_test;
using namespace render_test::controls;

class RenderBoxRuns : public RenderTest {};

TEST_F(RenderBoxRuns, MetalFramesAreTheSameWithTheSuiteOfferedOrWithheld) {
  struct Case {
    const char* name;
    double amount;
    double size;
    int32_t shading;
    PF_Fixed shutter;
    int32_t downsample;
  };
  const Case cases[] = {
      {"sparse, darkened, 180 degree shutter, half resolution", 40, 3, kDarken, 32768, 2},
      {"dense, faded inwards, 360 degree shutter", 250, 10, kFadeInwards, 65536, 1},
      {"large bubbles", 30, 40, kNone, 0, 1},
  };
  for (const Depth depth : {Depth::k8, Depth::k16, Depth::k32}) {
    const World full = render_test::TestLayer(depth, 240, 136);
    for (const Case& c : cases) {
      const std::string what = std::to_string(int(depth)) + "-bit, " + c.name;
      const World layer = c.downsample == 1
                              ? render_test::CopyOf(full)
                              : minihost::Downsample(full, c.downsample, c.downsample);
      RenderOutput outputs[2];
      for (const bool offered : {true, false}) {
        Instance instance(host_);
        instance.SetParam(kAmount, ParamValue::Constant(c.amount));
        instance.SetParam(kSize, ParamValue::Constant(c.size));
        instance.SetParam(kAmplitude, ParamValue::Constant(15));
        instance.SetParam(kReflection, ParamValue::Constant(kMetal));
        instance.SetParam(kShading, ParamValue::Constant(c.shading));
        RenderSettings settings;
        settings.current_time = 30;
        settings.depth = depth;
        settings.shutter_angle = c.shutter;
        settings.downsample_x = settings.downsample_y = {1, uint32_t(c.downsample)};
        settings.offer_run_sampling_suite = offered;
        RenderOutput& out = outputs[offered ? 0 : 1];
        instance.Render(layer, settings, out);
        ASSERT_EQ(out.result, PF_Err_NONE) << what;
      }
      const RenderOutput& with_runs = outputs[0];
      const RenderOutput& box_by_box = outputs[1];
      EXPECT_FALSE(render_test::IsClear(with_runs.world)) << what;
      // Float boxes are sampled one a call whatever the host offers.
      if (depth == Depth::k32) {
        EXPECT_EQ(with_runs.sample_runs, 0u) << what;
      } else {
        EXPECT_GT(with_runs.sample_runs, 0u) << what;
      }
      EXPECT_EQ(box_by_box.sample_runs, 0u) << what;
      EXPECT_EQ(with_runs.sample_calls, box_by_box.sample_calls) << what;
      EXPECT_EQ(render_test::BytesOf(with_runs.world), render_test::BytesOf(box_by_box.world))
          << what;
    }
  }
}

}  // namespace
