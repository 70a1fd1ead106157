// Our own hosts' run sampling suite changes how a liquid frame reaches the host, not its bytes:
// with the suite offered and withheld (as the real host has none) every depth renders the same
// frame, sparse and dense, with motion blur and at a downsample.
#include <string>

#include "tests/host/render_support.h"

namespace {

using namespace render_test;
using namespace render_test::controls;

class RenderRunSampling : public RenderTest {};

TEST_F(RenderRunSampling, FramesAreTheSameWithTheSuiteOfferedOrWithheld) {
  struct Case {
    const char* name;
    double amount;
    double size;
    PF_Fixed shutter;
    int32_t downsample;
  };
  const Case cases[] = {
      {"sparse, 180 degree shutter, half resolution", 40, 3, 32768, 2},
      {"dense, 360 degree shutter", 1000, 10, 65536, 1},
      {"dense, half resolution", 1000, 10, 0, 2},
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
        instance.SetParam(kReflection, ParamValue::Constant(kLiquid));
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
      const RenderOutput& point_by_point = outputs[1];
      EXPECT_FALSE(render_test::IsClear(with_runs.world)) << what;
      EXPECT_GT(with_runs.sample_runs, 0u) << what;
      EXPECT_EQ(point_by_point.sample_runs, 0u) << what;
      EXPECT_EQ(with_runs.sample_calls, point_by_point.sample_calls) << what;
      EXPECT_EQ(render_test::BytesOf(with_runs.world), render_test::BytesOf(point_by_point.world))
          << what;
    }
  }
}

}  // namespace
