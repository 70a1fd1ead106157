// Shared by the full-render tests: the built module loaded once per suite, a host that must get
// everything back after each test, a deterministic test layer at each depth, and frames as bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "cache/sequence_cache.h"
#include "minihost/host.h"
#include "tests/support/controls.h"

namespace render_test {

// What every host test names, brought in with `using namespace render_test;`.
using minihost::Depth;
using minihost::Instance;
using minihost::ParamValue;
using minihost::RenderOutput;
using minihost::RenderSettings;
using minihost::World;

namespace controls = spumora_test::controls;

class RenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { module_ = minihost::EffectModule::Load(SPUMORA_MODULE_PATH); }
  static void TearDownTestSuite() { module_.reset(); }

  void TearDown() override {
    EXPECT_EQ(host_.Outstanding(), std::vector<std::string>{});
    EXPECT_EQ(host_.Misuse(), std::vector<std::string>{});
  }

  // The record as the module keeps it: one indirection through the handle.
  static spumora::BubbleCache CacheOf(const minihost::Instance& instance) {
    return *static_cast<const spumora::BubbleCache*>(*instance.sequence_data());
  }

  static inline std::unique_ptr<minihost::EffectModule> module_;
  minihost::Host host_{*module_};
};

// A channel value from 0 to 1 at the depth; float keeps it, and may exceed 1.
template <class Channel>
Channel ChannelOf(double v) {
  if constexpr (std::is_same_v<Channel, float>) {
    return float(v);
  } else if constexpr (sizeof(Channel) == 1) {
    return Channel(std::lround(std::min(v, 1.0) * 255.0));
  } else {
    return Channel(std::lround(std::min(v, 1.0) * 32768.0));
  }
}

// Ramps, a checker, a transparent notch and a half-transparent band, so that lens, sampling and
// compositing each have something to show; float also carries a brighter-than-white block.
template <class Pixel>
void PaintLayer(World& world) {
  using Channel = decltype(Pixel{}.alpha);
  const int32_t w = world.width(), h = world.height();
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const bool checker = ((x / 8) + (y / 8)) % 2 == 0;
      const bool notch = x >= w / 8 && x < w / 4 && y >= h / 8 && y < h / 3;
      const bool band = y >= 2 * h / 3 && y < 3 * h / 4;
      const bool bright = x >= 3 * w / 4 && y < h / 4;
      const double alpha = notch ? 0.0 : band ? 0.5 : 1.0;
      const double blue = bright ? 1.75 : checker ? 0.9 : 0.2;
      world.at<Pixel>(x, y) = Pixel{ChannelOf<Channel>(alpha), ChannelOf<Channel>(double(x) / w),
                                    ChannelOf<Channel>(double(y) / h), ChannelOf<Channel>(blue)};
    }
  }
  world.MarkPixelsChanged();
}

inline World TestLayer(Depth depth, int32_t width, int32_t height) {
  World world(depth, width, height);
  switch (depth) {
    case Depth::k8:
      PaintLayer<PF_Pixel>(world);
      break;
    case Depth::k16:
      PaintLayer<PF_Pixel16>(world);
      break;
    case Depth::k32:
      PaintLayer<PF_PixelFloat>(world);
      break;
  }
  return world;
}

// A pattern in every pixel, to show which pixels a render left alone.
inline void Scribble(World& world) {
  const size_t bytes = size_t(world.width()) * minihost::BytesPerPixel(world.depth());
  for (int32_t y = 0; y < world.height(); ++y) {
    uint8_t* row = world.row<uint8_t>(y);
    for (size_t i = 0; i < bytes; ++i) row[i] = uint8_t(0x5A ^ (i * 7 + y));
  }
  world.MarkPixelsChanged();
}

inline bool IsClear(const World& world) {
  const size_t bytes = size_t(world.width()) * minihost::BytesPerPixel(world.depth());
  for (int32_t y = 0; y < world.height(); ++y) {
    const uint8_t* row = world.row<uint8_t>(y);
    for (size_t i = 0; i < bytes; ++i) {
      if (row[i] != 0) return false;
    }
  }
  return true;
}

inline World CopyOf(const World& world) {
  World copy(world.depth(), world.width(), world.height(), world.pf().origin_x,
             world.pf().origin_y);
  const size_t bytes = size_t(world.width()) * minihost::BytesPerPixel(world.depth());
  for (int32_t y = 0; y < world.height(); ++y) {
    std::memcpy(copy.row<uint8_t>(y), world.row<uint8_t>(y), bytes);
  }
  return copy;
}

inline std::vector<uint8_t> BytesOf(const World& world) {
  const size_t row_bytes = size_t(world.width()) * minihost::BytesPerPixel(world.depth());
  std::vector<uint8_t> bytes(row_bytes * world.height());
  for (int32_t y = 0; y < world.height(); ++y) {
    std::memcpy(&bytes[y * row_bytes], world.row<uint8_t>(y), row_bytes);
  }
  return bytes;
}

}  // namespace render_test
