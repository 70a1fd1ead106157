// Renders of one instance on many threads while other instances come and go on another thread:
// set-up, re-set-up and set-down of one instance must not disturb the frames or the cache of
// another. Meant to run under ThreadSanitizer as well as in the plain build.
#include <atomic>
#include <thread>
#include <vector>

#include "tests/host/render_support.h"

namespace {

using namespace render_test;
using namespace render_test::controls;

constexpr int32_t kFrames = 36;
constexpr int kRenderThreads = 6;
constexpr int kLifecycleRounds = 6;

class ThreadsLifecycle : public RenderTest {
 protected:
  static void Configure(Instance& instance, bool metal) {
    instance.SetParam(kAmount, ParamValue::Constant(24));
    instance.SetParam(kSpeed, ParamValue::Constant(1.5));
    instance.SetParam(kFrequency, ParamValue::Constant(0.5));
    instance.SetParam(kSize, ParamValue::Constant(2));
    instance.SetParam(kReflection, ParamValue::Constant(metal ? 2 : 1));
  }

  // Frames differ in depth, render path and blur, so every renderer and both paths share the
  // instance's cache at once.
  static RenderSettings FrameSettings(int32_t T) {
    RenderSettings settings;
    settings.current_time = T;
    settings.depth = Depth(8 << (T % 3));
    settings.legacy = T % 2 == 1;
    settings.shutter_angle = T % 4 < 2 ? 0 : 49152;
    return settings;
  }

  const World& LayerFor(Depth depth) const {
    return layers_[depth == Depth::k8 ? 0 : depth == Depth::k16 ? 1 : 2];
  }

  void RenderFrame(Instance& instance, int32_t T, RenderOutput& out) const {
    const RenderSettings settings = FrameSettings(T);
    instance.Render(LayerFor(settings.depth), settings, out);
  }

  const World layers_[3] = {render_test::TestLayer(Depth::k8, 64, 40),
                            render_test::TestLayer(Depth::k16, 64, 40),
                            render_test::TestLayer(Depth::k32, 64, 40)};
};

TEST_F(ThreadsLifecycle, FramesRenderedWhileAnotherInstanceIsResetAndSetDownAreUndisturbed) {
  Instance sequential(host_);
  Configure(sequential, true);
  std::vector<RenderOutput> expected(kFrames);
  for (int32_t T = 0; T < kFrames; ++T) RenderFrame(sequential, T, expected[T]);

  Instance shared(host_);
  Configure(shared, true);
  std::vector<RenderOutput> concurrent(kFrames);
  std::atomic<int32_t> next{0};
  std::vector<std::thread> renderers;
  for (int i = 0; i < kRenderThreads; ++i) {
    renderers.emplace_back([&] {
      for (int32_t T = next++; T < kFrames; T = next++) RenderFrame(shared, T, concurrent[T]);
    });
  }

  // Meanwhile a second instance is created, renders, is re-set-up and set down, round after
  // round; what it sees is checked here, on its own thread, and reported after the join.
  std::vector<spumora::BubbleCache> after_resetup;
  std::vector<PF_Err> lifecycle_results;
  std::thread lifecycle([&] {
    for (int round = 0; round < kLifecycleRounds; ++round) {
      Instance other(host_);
      Configure(other, round % 2 == 0);
      RenderOutput out;
      RenderFrame(other, round + 3, out);
      lifecycle_results.push_back(out.result);
      lifecycle_results.push_back(other.SequenceResetup());
      after_resetup.push_back(*static_cast<const spumora::BubbleCache*>(*other.sequence_data()));
      RenderFrame(other, round + 4, out);
      lifecycle_results.push_back(out.result);
      lifecycle_results.push_back(other.SequenceSetdown());
      lifecycle_results.push_back(other.sequence_data() == nullptr ? PF_Err_NONE : -1);
    }
  });

  for (std::thread& thread : renderers) thread.join();
  lifecycle.join();

  for (int32_t T = 0; T < kFrames; ++T) {
    EXPECT_EQ(concurrent[T].result, PF_Err_NONE) << "frame " << T;
    EXPECT_TRUE(concurrent[T].world.SamePixels(expected[T].world)) << "frame " << T;
  }
  EXPECT_EQ(lifecycle_results, std::vector<PF_Err>(kLifecycleRounds * 5, PF_Err_NONE));
  for (const spumora::BubbleCache& record : after_resetup) EXPECT_EQ(record.cached_time, -1);
  EXPECT_EQ(host_.live_handles(), 2) << "the two rendering instances' sequence data";
}

}  // namespace
