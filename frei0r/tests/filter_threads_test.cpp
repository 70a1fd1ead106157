// Instances are independent: MLT's workers and GStreamer's threads run several at once, each on
// its own frames and controls, and each gives what it gives alone.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "frei0r/filter_instance.h"
#include "frei0r/tests/frame_support.h"

namespace {

using frei0r_test::Frame;
using spumora::frei0r::FilterInstance;

constexpr uint32_t kWidth = 80, kHeight = 60;
constexpr int kFrames = 12;

// Instance i: its own reflection, shading and shutter, every i-th frame (as one of MLT's
// workers sees them), then a jump back.
std::vector<Frame> RenderSequence(int i, const Frame& input) {
  FilterInstance filter(kWidth, kHeight, false);
  const double values[][2] = {{5, i % 2 ? 1.0 : 0.0},
                              {6, 0.25 * (i % 5)},
                              {spumora::frei0r::kShutterParam, 0.125 * (i % 3)},
                              {0, 0.006}};  // 30 bubbles
  for (const auto& [index, v] : values) filter.SetParam(int(index), &v);
  std::vector<Frame> frames;
  for (int k = 0; k < kFrames; ++k) {
    const int n = k < kFrames - 2 ? i + k * 4 : k;
    Frame output(input.size());
    filter.Update(n / 25.0, input.data(), output.data());
    frames.push_back(output);
  }
  return frames;
}

TEST(FilterThreads, InstancesOnSeveralThreadsRenderAsEachDoesAlone) {
  constexpr int kInstances = 4;
  const Frame input = frei0r_test::PatternFrame(kWidth, kHeight);
  std::vector<std::vector<Frame>> alone;
  for (int i = 0; i < kInstances; ++i) alone.push_back(RenderSequence(i, input));

  std::vector<std::vector<Frame>> together(kInstances);
  std::vector<std::thread> threads;
  for (int i = 0; i < kInstances; ++i)
    threads.emplace_back([&, i] { together[i] = RenderSequence(i, input); });
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kInstances; ++i) EXPECT_EQ(together[i], alone[i]) << "instance " << i;
}

// MLT's slice threads call one instance from several threads at once; each call still returns a
// whole frame.
TEST(FilterThreads, OneInstanceCalledFromSeveralThreadsAtOnce) {
  const Frame input = frei0r_test::PatternFrame(kWidth, kHeight);
  FilterInstance filter(kWidth, kHeight, false);
  Frame expected(input.size());
  filter.Update(0.4, input.data(), expected.data());
  std::vector<Frame> outputs(4, Frame(input.size()));
  std::vector<std::thread> threads;
  for (Frame& output : outputs)
    threads.emplace_back([&] { filter.Update(0.4, input.data(), output.data()); });
  for (std::thread& thread : threads) thread.join();
  for (const Frame& output : outputs) EXPECT_EQ(output, expected);
}

}  // namespace
