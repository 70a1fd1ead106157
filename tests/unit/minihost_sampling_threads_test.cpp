#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "minihost_sampling_test_support.h"

namespace {

using namespace sampling_test;
using minihost::World;

constexpr PF_Fixed kPixel = 65536;

// Several threads sample a world none of them has sampled before, all at the same moment, so
// they race to build its table. Each must see the same means as a lone caller afterwards.
TEST(AreaSample, ConcurrentFirstUseOfAWorldGivesEveryThreadTheSameMeans) {
  constexpr int kThreads = 8;
  constexpr int kSamples = 200;
  for (int round = 0; round < 3; ++round) {
    const World world = NoiseWorld<PF_PixelFloat>(64, 48, 100 + round);
    std::latch start(kThreads);
    std::vector<std::vector<PF_PixelFloat>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        for (int i = 0; i < kSamples; ++i) {
          PF_PixelFloat out{};
          Area(world.pf(), (i % 64) * kPixel + 777, (i % 48) * kPixel, 3 * kPixel + 100, 2 * kPixel,
               out);
          seen[size_t(t)].push_back(out);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();

    for (int i = 0; i < kSamples; ++i) {
      PF_PixelFloat alone{};
      ASSERT_EQ(Area(world.pf(), (i % 64) * kPixel + 777, (i % 48) * kPixel, 3 * kPixel + 100,
                     2 * kPixel, alone),
                PF_Err_NONE);
      for (int t = 0; t < kThreads; ++t) {
        const PF_PixelFloat& got = seen[size_t(t)][size_t(i)];
        ASSERT_EQ(got.alpha, alone.alpha) << "thread " << t << " sample " << i;
        ASSERT_EQ(got.red, alone.red) << "thread " << t << " sample " << i;
        ASSERT_EQ(got.blue, alone.blue) << "thread " << t << " sample " << i;
      }
    }
  }
}

}  // namespace
