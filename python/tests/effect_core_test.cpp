// The module's compiled core alone, so that the sanitizer builds (ThreadSanitizer too, which
// cannot run inside the interpreter) check its pool of instances under several threads at once.
#include "python/effect_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using spumora::python::Background;
using spumora::python::EffectCore;
using spumora::python::EffectSettings;

constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 30;

// Bubble Amount high, Bubble Speed animated, so that frames reached out of order need catch-up.
EffectSettings Animated() {
  EffectSettings settings;
  settings.controls = {{1, {{0.0, 600.0}}}, {2, {{0.0, 1.0}, {30.0, 6.0}}}};
  return settings;
}

std::vector<uint8_t> Layer() {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 % 251);
  return pixels;
}

spumora::bridge::PixelView ViewOf(std::vector<uint8_t>& pixels) {
  return {pixels.data(), kWidth * 4, kWidth, kHeight};
}

std::vector<uint8_t> RenderFrame(EffectCore& core, int32_t frame, std::vector<uint8_t>& layer) {
  std::vector<uint8_t> out(layer.size());
  core.Render(frame, ViewOf(layer), ViewOf(out), Background{});
  return out;
}

TEST(PythonEffectCoreTest, FourThreadsOnOneCoreGiveTheInOrderFrames) {
  std::vector<uint8_t> layer = Layer();
  std::map<int32_t, std::vector<uint8_t>> want;
  EffectCore in_order(Animated());
  for (int32_t frame = 0; frame < 24; ++frame) want[frame] = RenderFrame(in_order, frame, layer);

  EffectCore shared(Animated());
  std::vector<int32_t> order;
  for (int32_t frame = 0; frame < 24; ++frame) order.insert(order.end(), {frame, frame});
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  std::mutex mutex;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> got;
  {
    std::vector<std::jthread> threads;
    for (size_t t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (size_t i = t; i < order.size(); i += 4) {
          std::vector<uint8_t> out = RenderFrame(shared, order[i], layer);
          std::lock_guard lock(mutex);
          got.emplace_back(order[i], std::move(out));
        }
      });
    }
  }
  ASSERT_EQ(got.size(), order.size());
  for (const auto& [frame, pixels] : got) EXPECT_EQ(pixels, want[frame]) << "frame " << frame;
  EXPECT_LE(shared.instances(), 4u);
}

}  // namespace
