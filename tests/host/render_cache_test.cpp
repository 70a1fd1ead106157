// Full renders through the module and the instance's cache: which frames integrate one step on
// and which from time 0, what each early return leaves behind, and host errors on the way.
#include <string>
#include <vector>

#include "tests/host/render_support.h"

namespace {

using minihost::FaultPlan;
using minihost::HostCall;
using namespace render_test;
using namespace render_test::controls;

constexpr int32_t kFrameControlReads = 5;  // three sliders and two pop-ups at the frame time

class RenderCache : public RenderTest {
 protected:
  RenderSettings At(int32_t T) const {
    RenderSettings settings;
    settings.current_time = T;
    return settings;
  }

  RenderOutput Render(Instance& instance, const RenderSettings& settings) {
    RenderOutput out;
    instance.Render(layer_, settings, out);
    return out;
  }

  // An output world the size of the layer, filled with a pattern that no render produces.
  RenderOutput ScribbledOutput(const RenderSettings& settings) {
    Instance scratch(host_);
    RenderOutput out = Render(scratch, settings);
    render_test::Scribble(out.world);
    return out;
  }

  int64_t CheckoutsOfOneRender(Instance& instance, const RenderSettings& settings) {
    host_.ResetCounts();
    Render(instance, settings);
    return host_.Counts()[HostCall::kCheckoutParam];
  }

  World layer_ = render_test::TestLayer(Depth::k8, 160, 90);
};

TEST_F(RenderCache, AFrameReachedOneStepOnMatchesTheSameFrameRecomputed) {
  Instance fresh(host_);
  const RenderOutput alone = Render(fresh, At(50));
  const spumora::BubbleCache recomputed = CacheOf(fresh);
  EXPECT_EQ(recomputed.cached_time, 50);
  EXPECT_EQ(recomputed.speed_sum, 50 * 65536.0);  // two seconds at speed 1: D = -256
  EXPECT_EQ(recomputed.frequency_sum, 50 * 65536.0);

  Instance sequential(host_);
  Render(sequential, At(49));
  // The step on reads speed and frequency once at the frame time, beside the frame's own reads
  // and the two one layer frame ahead; from time 0 it would read them 50 times each.
  RenderOutput stepped;
  host_.ResetCounts();
  sequential.Render(layer_, At(50), stepped);
  EXPECT_EQ(host_.Counts()[HostCall::kCheckoutParam], kFrameControlReads + 2 + 2);
  const spumora::BubbleCache incremental = CacheOf(sequential);
  EXPECT_EQ(incremental.cached_time, 50);
  EXPECT_EQ(incremental.speed_sum, recomputed.speed_sum);
  EXPECT_EQ(incremental.frequency_sum, recomputed.frequency_sum);
  EXPECT_TRUE(stepped.world.SamePixels(alone.world));
}

TEST_F(RenderCache, AFreshCacheAtTimeZeroIntegratesNothingAndTheNextFrameStepsOn) {
  Instance instance(host_);
  Render(instance, At(0));
  EXPECT_EQ(CacheOf(instance).cached_time, 0);
  EXPECT_EQ(CacheOf(instance).speed_sum, 0.0);
  EXPECT_EQ(CacheOf(instance).frequency_sum, 0.0);

  EXPECT_EQ(CheckoutsOfOneRender(instance, At(1)), kFrameControlReads + 2 + 2);
  EXPECT_EQ(CacheOf(instance).speed_sum, 65536.0);
  for (int32_t T = 2; T <= 6; ++T) Render(instance, At(T));
  RenderOutput in_order;
  instance.Render(layer_, At(7), in_order);

  // Whatever the order frames are rendered in, a frame looks the same.
  Instance alone(host_);
  const RenderOutput out_of_order = Render(alone, At(7));
  EXPECT_EQ(CacheOf(alone).speed_sum, CacheOf(instance).speed_sum);
  EXPECT_TRUE(in_order.world.SamePixels(out_of_order.world));
}

TEST_F(RenderCache, ATimeBetweenLayerFramesAddsTheShareOfThePartialStep) {
  Instance instance(host_);
  instance.SetParam(kSpeed, ParamValue::Constant(1.5));
  RenderSettings settings = At(49);
  settings.local_time_step = 2;
  settings.time_scale = 50;
  Render(instance, settings);
  EXPECT_EQ(CacheOf(instance).cached_time, 49);
  EXPECT_EQ(CacheOf(instance).speed_sum, 24.5 * 1.5 * 65536);
}

TEST_F(RenderCache, EarlyReturnsClearTheOutputAndWriteTheCacheOnlyAfterIntegrating) {
  struct Case {
    const char* name;
    double amount;
    int32_t T;
    int32_t lts;
    uint32_t ts;
    bool integrated;
  };
  const Case cases[] = {
      {"no bubbles", 0.0, 10, 1, 25, false},     {"less than one bubble", 0.5, 10, 1, 25, true},
      {"negative time", 20.0, -3, 1, 25, false}, {"no layer frame step", 20.0, 10, 0, 25, false},
      {"no time scale", 20.0, 10, 1, 0, false},
  };
  for (const Case& c : cases) {
    RenderSettings settings = At(c.T);
    settings.local_time_step = c.lts;
    settings.time_scale = c.ts;
    RenderOutput out = ScribbledOutput(At(10));
    Instance instance(host_);
    instance.SetParam(kAmount, ParamValue::Constant(c.amount));
    instance.Render(layer_, settings, out);
    EXPECT_EQ(out.result, PF_Err_NONE) << c.name;
    EXPECT_TRUE(render_test::IsClear(out.world)) << c.name;
    EXPECT_TRUE(out.progress_calls.empty()) << c.name;
    EXPECT_EQ(CacheOf(instance).cached_time, c.integrated ? c.T : -1) << c.name;
  }
}

TEST_F(RenderCache, WithoutACacheTheFrameIsLeftAloneAndTheDamageReported) {
  for (bool legacy : {false, true}) {
    host_.AddFault(FaultPlan{HostCall::kNewHandle, 1, 0, true});
    Instance damaged(host_);
    host_.ClearFaults();
    ASSERT_EQ(damaged.sequence_setup_result(), PF_Err_OUT_OF_MEMORY);
    RenderSettings settings = At(10);
    settings.legacy = legacy;
    RenderOutput out = ScribbledOutput(settings);
    const World before = render_test::CopyOf(out.world);
    damaged.Render(layer_, settings, out);
    EXPECT_EQ(out.result, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(out.message, "Spumora cache allocation damaged.");
    EXPECT_TRUE(out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    EXPECT_TRUE(out.world.SamePixels(before)) << "legacy " << legacy;
  }
}

TEST_F(RenderCache, AHostErrorWhileRecomputingLeavesTheOutputClearAndTheCacheAsItWas) {
  struct Case {
    HostCall call;
    int nth;
  };
  // The recomputation's calls come after the frame's own reads: speed, frequency, speed, ...
  const Case cases[] = {{HostCall::kCheckoutParam, kFrameControlReads + 1},
                        {HostCall::kCheckoutParam, kFrameControlReads + 20},
                        {HostCall::kCheckinParam, kFrameControlReads + 17}};
  for (const Case& c : cases) {
    Instance instance(host_);
    Render(instance, At(30));
    const spumora::BubbleCache before = CacheOf(instance);
    RenderOutput out = ScribbledOutput(At(10));
    host_.AddFault(FaultPlan{c.call, c.nth, 0x6B});
    instance.Render(layer_, At(10), out);
    host_.ClearFaults();
    EXPECT_EQ(out.result, 0x6B) << minihost::HostCallName(c.call) << " " << c.nth;
    EXPECT_TRUE(render_test::IsClear(out.world));
    EXPECT_TRUE(out.progress_calls.empty());
    EXPECT_EQ(CacheOf(instance).cached_time, before.cached_time);
    EXPECT_EQ(CacheOf(instance).speed_sum, before.speed_sum);
  }
}

// The step on from the cached frame reads speed and frequency as the frame's own controls are
// read: a refused check-out reads as 0, the frame renders, and the sum is written back, so the
// frames after it build on it.
TEST_F(RenderCache, ARefusedCheckoutOnTheStepOnReadsAsZeroAndItsSumIsWrittenBack) {
  struct Case {
    const char* name;
    int nth;  // among the check-outs of the stepped frame: speed, then frequency at the frame time
    double speed_added;
    double frequency_added;
  };
  const Case cases[] = {{"speed", kFrameControlReads + 1, 0.0, 65536.0},
                        {"frequency", kFrameControlReads + 2, 65536.0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instance instance(host_);
    Render(instance, At(9));
    const spumora::BubbleCache before = CacheOf(instance);
    host_.AddFault(FaultPlan{HostCall::kCheckoutParam, c.nth, 0x6B});
    const RenderOutput out = Render(instance, At(10));
    host_.ClearFaults();
    EXPECT_EQ(out.result, PF_Err_NONE);
    EXPECT_FALSE(render_test::IsClear(out.world)) << "the frame is drawn";
    const spumora::BubbleCache after = CacheOf(instance);
    EXPECT_EQ(after.cached_time, 10);
    EXPECT_EQ(after.speed_sum, before.speed_sum + c.speed_added);
    EXPECT_EQ(after.frequency_sum, before.frequency_sum + c.frequency_added);

    // The next frame steps on from the written sum rather than recomputing.
    Render(instance, At(11));
    EXPECT_EQ(CacheOf(instance).speed_sum, after.speed_sum + 65536.0);
  }
}

TEST_F(RenderCache, AFailedClearEndsTheFrameBeforeIntegrating) {
  Instance instance(host_);
  host_.AddFault(FaultPlan{HostCall::kFill, 0, 0x2C});
  const RenderOutput out = Render(instance, At(10));
  host_.ClearFaults();
  EXPECT_EQ(out.result, 0x2C);
  EXPECT_EQ(CacheOf(instance).cached_time, -1);
}

}  // namespace
