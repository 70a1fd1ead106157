// Frames of one instance rendered on several threads at once look exactly like the same frames
// rendered one after another: with constant speed and frequency the cached sums are exact
// whichever frame stored them, so only the cache's own consistency can make them differ.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "tests/host/render_support.h"

namespace {

using namespace render_test;
using namespace render_test::controls;

constexpr int32_t kFrames = 48;
constexpr int kThreads = 4;

class RenderThreads : public RenderTest {
 protected:
  void Configure(Instance& instance) {
    instance.SetParam(kAmount, ParamValue::Constant(30));
    instance.SetParam(kSpeed, ParamValue::Constant(1.3));
    instance.SetParam(kFrequency, ParamValue::Constant(0.7));
    instance.SetParam(kSize, ParamValue::Constant(3));
  }

  RenderSettings At(int32_t T) const {
    RenderSettings settings;
    settings.current_time = T;
    settings.shutter_angle = 32768;
    return settings;
  }

  World layer_ = render_test::TestLayer(Depth::k8, 160, 90);
};

TEST_F(RenderThreads, ConcurrentFramesOfOneInstanceMatchASequentialRender) {
  Instance sequential(host_);
  Configure(sequential);
  std::vector<RenderOutput> expected(kFrames);
  for (int32_t T = 0; T < kFrames; ++T) sequential.Render(layer_, At(T), expected[T]);

  // Each thread takes the next frame in order, so neighbouring frames race through the cache.
  Instance shared(host_);
  Configure(shared);
  std::vector<RenderOutput> concurrent(kFrames);
  std::atomic<int32_t> next{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      for (int32_t T = next++; T < kFrames; T = next++) shared.Render(layer_, At(T), concurrent[T]);
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int32_t T = 0; T < kFrames; ++T) {
    EXPECT_EQ(concurrent[T].result, PF_Err_NONE) << "frame " << T;
    EXPECT_TRUE(concurrent[T].world.SamePixels(expected[T].world)) << "frame " << T;
  }
  EXPECT_FALSE(render_test::IsClear(expected[kFrames - 1].world));
}

}  // namespace
