// Every render the host can ask for (smart pair and plain command, three depths, liquid and
// metal, with and without motion blur), repeated once for each host call it makes with that call
// refused. Each time the result, the output world, the cache and the instance's progress reports
// must be what a host may rely on: a success code comes only with a whole frame, identical to a
// fault-free render of the same frame with the refused value replaced by its fallback.
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/fault_support.h"
#include "tests/host/render_support.h"

namespace {

using fault_test::Failure;
using fault_test::FailuresOf;
using fault_test::kHostRefusal;
using minihost::HostCall;
using namespace render_test;
using namespace render_test::controls;

constexpr int32_t kFrameTime = 2;  // one layer frame per time unit: recomputed from time 0
constexpr spumora::BubbleCache kFreshCache{-1, 0.0, 0.0};

struct Scenario {
  Depth depth;
  bool legacy;
  bool metal;
  bool blur;

  std::string Name() const {
    return std::to_string(int(depth)) + "-bit " + (legacy ? "plain" : "smart") + " render, " +
           (metal ? "metal" : "liquid") + (blur ? ", motion blur" : "");
  }
};

std::vector<Scenario> ScenariosAt(Depth depth) {
  std::vector<Scenario> scenarios;
  for (bool legacy : {false, true}) {
    for (bool metal : {false, true}) {
      for (bool blur : {false, true}) scenarios.push_back({depth, legacy, metal, blur});
    }
  }
  return scenarios;
}

// The effect reads its controls in a fixed order: the frame's five, the two integrated controls
// at each elapsed layer frame, then those two one layer frame later. Check-ins follow the same
// order, so the nth check-out and the nth check-in belong to the same read.
enum class Read { kFrameControl, kIntegration, kOneFrameLater };

struct ControlRead {
  Read kind;
  int32_t index;
};

std::vector<ControlRead> ReadsInOrder() {
  std::vector<ControlRead> reads;
  for (int32_t index : {kAmount, kAmplitude, kSize, kReflection, kShading}) {
    reads.push_back({Read::kFrameControl, index});
  }
  for (int32_t k = 0; k < kFrameTime; ++k) {
    reads.push_back({Read::kIntegration, kSpeed});
    reads.push_back({Read::kIntegration, kFrequency});
  }
  reads.push_back({Read::kOneFrameLater, kSpeed});
  reads.push_back({Read::kOneFrameLater, kFrequency});
  return reads;
}

// What a render left: its result, its pixels, the cache and how often it reported progress.
struct Outcome {
  PF_Err result;
  std::optional<World> frame;  // none: not compared (a render stopped part way)
  spumora::BubbleCache cache;
  size_t progress_reports;
};

using Override = std::pair<int32_t, ParamValue>;

class FaultMatrix : public render_test::RenderTest, public ::testing::WithParamInterface<Depth> {
 protected:
  void SetUpScenario(const Scenario& scenario) {
    scenario_ = scenario;
    layer_ = render_test::TestLayer(scenario.depth, 48, 32);
    settings_ = RenderSettings{};
    settings_.current_time = kFrameTime;
    settings_.depth = scenario.depth;
    settings_.legacy = scenario.legacy;
    settings_.shutter_angle = scenario.blur ? 32768 : 0;
    settings_.offer_look_suite = false;  // as the real host: the effect asks and is refused
    untouched_ = World(scenario.depth, 48, 32);
    render_test::Scribble(untouched_);
    cleared_ = World(scenario.depth, 48, 32);
  }

  // The scenario's frame rendered by a fresh instance, with `failure` (if any) in force and the
  // given controls changed, into an output the host filled with a pattern.
  Outcome Render(const Failure* failure, const std::vector<Override>& overrides = {}) {
    Instance instance(host_);
    instance.SetParam(kAmount, ParamValue::Constant(34));  // progress at bubbles 1 and 33
    instance.SetParam(kSize, ParamValue::Constant(3));
    instance.SetParam(kReflection, ParamValue::Constant(scenario_.metal ? 2 : 1));
    instance.SetParam(kShading, ParamValue::Constant(2));  // not the fallback, Fade Inwards
    for (const Override& o : overrides) instance.SetParam(o.first, o.second);
    RenderOutput out;
    out.world = render_test::CopyOf(untouched_);
    host_.ResetCounts();
    if (failure) host_.AddFault(failure->Plan());
    instance.Render(layer_, settings_, out);
    host_.ClearFaults();
    EXPECT_TRUE(out.world.PaddingIntact()) << scenario_.Name();
    return Outcome{out.result, std::move(out.world), CacheOf(instance), out.progress_calls.size()};
  }

  Outcome Refused(PF_Err result, const World& frame, const spumora::BubbleCache& cache) const {
    return Outcome{result, render_test::CopyOf(frame), cache, 0};
  }

  // What the effect falls back on when a read is refused: 0 for a slider, the default choice for
  // a pop-up; a read one frame later sees 0 there and nowhere else.
  static Override Fallback(const ControlRead& read) {
    if (read.kind == Read::kOneFrameLater) {
      return {read.index, ParamValue{{{double(kFrameTime), 1.0}, {double(kFrameTime + 1), 0.0}}}};
    }
    if (read.index == kReflection) return {read.index, ParamValue::Constant(1)};
    if (read.index == kShading) return {read.index, ParamValue::Constant(4)};
    return {read.index, ParamValue::Constant(0)};
  }

  Outcome ExpectedFor(const Failure& failure, const Outcome& fault_free) {
    const PF_Err code = failure.give_nothing ? PF_Err_NONE : kHostRefusal;
    switch (failure.call) {
      case HostCall::kCheckoutParam:
      case HostCall::kCheckinParam: {
        const ControlRead read = reads_.at(size_t(failure.nth - 1));
        if (read.kind == Read::kIntegration) return Refused(kHostRefusal, cleared_, kFreshCache);
        // Only the refused check-out changes what was read; a refused check-in is ignored.
        if (failure.call == HostCall::kCheckinParam) return Render(nullptr);
        return Render(nullptr, {Fallback(read)});
      }
      case HostCall::kProgress:
        return Outcome{kHostRefusal, std::nullopt, fault_free.cache, size_t(failure.nth)};
      case HostCall::kFill:
        return Refused(kHostRefusal, untouched_, kFreshCache);
      case HostCall::kAcquireSuite:
        if (failure.nth == 1) return WithoutWorldSuite(fault_free);
        // The drawn extent suite (after the clear): without it the host reads the whole output,
        // and the look suite, refused already: refused otherwise or given as nothing, still none.
        if (failure.nth == 2 || failure.nth == 3) return Render(nullptr);
        // The sampling suite: the first bubble to reach the output ends the frame.
        if (failure.nth == 4) return Refused(PF_Err_BAD_CALLBACK_PARAM, cleared_, fault_free.cache);
        // The run sampling suite: refused, or given as nothing, the frame is sampled a point or a
        // box a call, to the same bytes.
        return Render(nullptr);
      case HostCall::kGetPixelFormat:
        // The query wrote no format, and no renderer takes an invalid one.
        return Refused(PF_Err_BAD_CALLBACK_PARAM, untouched_, kFreshCache);
      case HostCall::kCheckoutLayer:
      case HostCall::kCheckoutLayerPixels:
      case HostCall::kCheckoutOutput:
        return Refused(code, untouched_, kFreshCache);
      default:  // releases: the suite is given back all the same
        return Render(nullptr);
    }
  }

  // Without the world suite the depth is guessed from the world's deep flag: 8 and 16 bits are
  // found; a float world, which no flag tells apart, is drawn by the 8-bit renderer, so only its
  // result, cache and progress are known.
  Outcome WithoutWorldSuite(const Outcome& fault_free) const {
    std::optional<World> frame;
    if (scenario_.depth != Depth::k32) frame = render_test::CopyOf(*fault_free.frame);
    return Outcome{fault_free.result, std::move(frame), fault_free.cache,
                   fault_free.progress_reports};
  }

  static void ExpectSame(const Outcome& actual, const Outcome& expected, const std::string& what) {
    EXPECT_EQ(actual.result, expected.result) << what;
    if (expected.frame) {
      EXPECT_TRUE(actual.frame->SamePixels(*expected.frame)) << what;
    }
    EXPECT_EQ(actual.cache.cached_time, expected.cache.cached_time) << what;
    EXPECT_EQ(actual.cache.speed_sum, expected.cache.speed_sum) << what;
    EXPECT_EQ(actual.cache.frequency_sum, expected.cache.frequency_sum) << what;
    EXPECT_EQ(actual.progress_reports, expected.progress_reports) << what;
  }

  void ExpectEverythingGivenBack(const std::string& what) {
    EXPECT_EQ(host_.Outstanding(), std::vector<std::string>{}) << what;
    EXPECT_EQ(host_.Misuse(), std::vector<std::string>{}) << what;
  }

  Scenario scenario_{};
  World layer_;
  RenderSettings settings_;
  World untouched_;  // what the host handed over
  World cleared_;
  const std::vector<ControlRead> reads_ = ReadsInOrder();
};

TEST_P(FaultMatrix, EveryRefusedHostCallGivesItsResultAndAWholeFrameOrNone) {
  for (const Scenario& scenario : ScenariosAt(GetParam())) {
    SetUpScenario(scenario);
    const Outcome fault_free = Render(nullptr);
    const minihost::CallCounts counts = host_.Counts();
    ASSERT_EQ(fault_free.result, PF_Err_NONE) << scenario.Name();
    ASSERT_FALSE(render_test::IsClear(*fault_free.frame)) << scenario.Name();
    ASSERT_GE(fault_free.progress_reports, 1u) << scenario.Name();
    ASSERT_EQ(counts[HostCall::kCheckoutParam], int64_t(reads_.size())) << scenario.Name();
    ASSERT_EQ(counts[HostCall::kAcquireSuite], 5)
        << scenario.Name()
        << ": world, drawn extent, look (not offered), sampling, then run sampling";

    for (const Failure& failure : FailuresOf(counts)) {
      const std::string what = scenario.Name() + ", " + failure.Describe();
      const Outcome expected = ExpectedFor(failure, fault_free);
      const Outcome actual = Render(&failure);
      ExpectSame(actual, expected, what);
      ExpectEverythingGivenBack(what);
    }
  }
}

// A request that is empty or lies beyond the layer leaves nothing to draw: the frame is at most
// cleared, and every refusal on the way is the frame's result.
TEST_P(FaultMatrix, RequestsWithNothingToDrawReportEachRefusal) {
  const PF_Rect requests[] = {{10, 10, 10, 20}, {100, 0, 120, 10}};
  for (const PF_Rect& request : requests) {
    SetUpScenario({GetParam(), false, false, false});
    settings_.request = request;
    const std::string name =
        "request from " + std::to_string(request.left) + " to " + std::to_string(request.right);
    ASSERT_EQ(Render(nullptr).result, PF_Err_NONE) << name;
    for (const Failure& failure : FailuresOf(host_.Counts())) {
      const std::string what = name + ", " + failure.Describe();
      const Outcome actual = Render(&failure);
      EXPECT_EQ(actual.result, failure.give_nothing ? PF_Err_NONE : kHostRefusal) << what;
      EXPECT_EQ(actual.cache.cached_time, -1) << what;
      EXPECT_EQ(actual.progress_reports, 0u) << what;
      ExpectEverythingGivenBack(what);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, FaultMatrix,
                         ::testing::Values(Depth::k8, Depth::k16, Depth::k32),
                         [](const ::testing::TestParamInfo<Depth>& depth_info) {
                           return "Bits" + std::to_string(int(depth_info.param));
                         });

}  // namespace
