// Our own hosts' run sampling suite changes how a frame reaches the host, not its bytes: with the
// suite offered and withheld (as the real host has none) every depth renders the same frame,
// liquid (runs of points) and metal (runs of boxes), sparse and dense, with motion blur, with
// shading and at a downsample.
#include <string>

#include "tests/host/render_support.h"

namespace {

using namespace render_test;
using namespace render_test::controls;

class RenderRunSampling : public RenderTest {};

TEST_F(RenderRunSampling, FramesAreTheSameWithTheSuiteOfferedOrWithheld) {
  struct Case {
    const char* name;
    int32_t reflection;
    double amount;
    double size;
    int32_t shading;
    PF_Fixed shutter;
    int32_t downsample;
  };
  // Liquid at the default shading (faded inwards).
  const Case cases[] = {
      {"liquid, sparse, 180 degree shutter, half resolution", kLiquid, 40, 3, kFadeInwards, 32768,
       2},
      {"liquid, dense, 360 degree shutter", kLiquid, 1000, 10, kFadeInwards, 65536, 1},
      {"liquid, dense, half resolution", kLiquid, 1000, 10, kFadeInwards, 0, 2},
      {"metal, sparse, darkened, 180 degree shutter, half resolution", kMetal, 40, 3, kDarken,
       32768, 2},
      {"metal, dense, faded inwards, 360 degree shutter", kMetal, 250, 10, kFadeInwards, 65536, 1},
      {"metal, large bubbles", kMetal, 30, 40, kNone, 0, 1},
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
        instance.SetParam(kReflection, ParamValue::Constant(c.reflection));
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
      const RenderOutput& call_by_call = outputs[1];
      EXPECT_FALSE(render_test::IsClear(with_runs.world)) << what;
      // Float boxes are sampled one a call whatever the host offers.
      if (c.reflection == kMetal && depth == Depth::k32) {
        EXPECT_EQ(with_runs.sample_runs, 0u) << what;
      } else {
        EXPECT_GT(with_runs.sample_runs, 0u) << what;
      }
      EXPECT_EQ(call_by_call.sample_runs, 0u) << what;
      EXPECT_EQ(with_runs.sample_calls, call_by_call.sample_calls) << what;
      EXPECT_EQ(render_test::BytesOf(with_runs.world), render_test::BytesOf(call_by_call.world))
          << what;
    }
  }
}

}  // namespace
