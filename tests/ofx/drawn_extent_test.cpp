// The copies out of the effect's output where it said where it drew (our drawn extent suite):
// only the drawn rectangles are converted and the rest written as zeros, which must give the
// bytes of the whole world converted, in every target format, window, row direction and band.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bridge/effect_driver.h"
#include "bridge/linked_effect.h"
#include "bridge/pixel_rows.h"
#include "bridge/row_bands.h"
#include "tests/support/controls.h"

namespace {

using namespace spumora::bridge;

constexpr int32_t kWidth = 61;
constexpr int32_t kHeight = 37;

// Frame 2 of busy bubbles at `depth`, with the suite offered or withheld.
minihost::RenderOutput Rendered(minihost::Depth depth, bool offered) {
  using namespace spumora_test::controls;
  static minihost::Host host(LinkedEffect());
  minihost::World layer(depth, kWidth, kHeight);
  minihost::WithPixelType(depth, [&](auto pixel) {
    using Pixel = decltype(pixel);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const double v = double((x * 7 + y * 13) % 50) / 50.0;
        Pixel& p = layer.at<Pixel>(x, y);
        if constexpr (sizeof(p.alpha) == 4) {
          p = Pixel{1.0f, float(v), float(1 - v), 0.5f};
        } else {
          const double full = sizeof(p.alpha) == 1 ? 255 : 32768;
          using Channel = decltype(p.alpha);
          p = Pixel{Channel(full), Channel(v * full), Channel((1 - v) * full), Channel(full / 2)};
        }
      }
    }
  });
  EffectDriver driver(host);
  EXPECT_TRUE(driver.SetUp().ok());
  driver.SetParam(kAmount, minihost::ParamValue::Constant(40));
  minihost::RenderOutput out;
  for (int32_t frame = 0; frame < 3; ++frame) {
    minihost::RenderSettings settings;
    settings.current_time = frame;
    settings.depth = depth;
    settings.offer_drawn_extent_suite = offered;
    EXPECT_TRUE(driver.Render(frame, layer, settings, out).ok());
  }
  return out;
}

struct Target {
  std::vector<uint8_t> bytes;
  PixelView view;
  Target(SampleType sample, bool premultiplied, bool bottom_up, int32_t width, int32_t height) {
    view.sample = sample;
    view.premultiplied = premultiplied;
    view.width = width;
    view.height = height;
    const size_t stride = size_t(width) * BytesPerPixel(view) + 8;
    bytes.assign(stride * size_t(height), 0xEE);  // what a host's buffer held before
    view.top_row = bytes.data() + (bottom_up ? stride * size_t(height - 1) : 0);
    view.row_bytes = bottom_up ? -ptrdiff_t(stride) : ptrdiff_t(stride);
  }
};

TEST(BridgeDrawnExtent, CopiesOutOfTheDrawnRectanglesGiveTheWholeWorldsBytes) {
  struct Format {
    SampleType sample;
    bool premultiplied;
  };
  const Format formats[] = {{SampleType::kU8, false},  {SampleType::kU8, true},
                            {SampleType::kU16, false}, {SampleType::kU16, true},
                            {SampleType::kF32, false}, {SampleType::kF16, true}};
  for (const Format& format : formats) {
    const minihost::Depth depth = DepthOf(format.sample);
    const minihost::RenderOutput told = Rendered(depth, true);
    const minihost::RenderOutput untold = Rendered(depth, false);
    const std::string name = "sample " + std::to_string(int(format.sample)) +
                             (format.premultiplied ? " premultiplied" : "");
    ASSERT_TRUE(told.world.SamePixels(untold.world)) << name;
    ASSERT_NE(told.world.DrawnRects(), nullptr) << name;
    ASSERT_FALSE(told.world.DrawnRects()->empty()) << name;
    ASSERT_EQ(untold.world.DrawnRects(), nullptr) << name;
    // The whole frame and a window off its corner, both row directions, in one band and three.
    struct Window {
      int32_t left, top, width, height;
    };
    for (const Window w : {Window{0, 0, kWidth, kHeight}, Window{5, 3, 40, 29}}) {
      for (const bool bottom_up : {false, true}) {
        for (const int32_t bands : {1, 3}) {
          Target from_told(format.sample, format.premultiplied, bottom_up, w.width, w.height);
          Target from_whole(format.sample, format.premultiplied, bottom_up, w.width, w.height);
          CopyFromWorldInBands(told.world, w.left, w.top, from_told.view, bands);
          CopyFromWorld(untold.world, w.left, w.top, from_whole.view);
          EXPECT_EQ(from_told.bytes, from_whole.bytes)
              << name << ", window at " << w.left << ", " << w.top
              << (bottom_up ? ", bottom-up" : "") << ", " << bands << " bands";
        }
      }
    }
  }
}

// Whoever may write the pixels after the effect said where it drew makes the extent unknown.
TEST(BridgeDrawnExtent, TheExtentIsForgottenWhenThePixelsMayBeWrittenAgain) {
  minihost::RenderOutput out = Rendered(minihost::Depth::k8, true);
  ASSERT_NE(std::as_const(out.world).DrawnRects(), nullptr);
  out.world.row<PF_Pixel>(0)[0] = PF_Pixel{255, 1, 2, 3};  // written where no bubble drew, maybe
  EXPECT_EQ(std::as_const(out.world).DrawnRects(), nullptr);
  Target copied(SampleType::kU8, false, false, kWidth, kHeight);
  CopyFromWorld(out.world, 0, 0, copied.view);
  EXPECT_EQ(copied.bytes[0], 1);  // converted, not taken for transparent black
  EXPECT_EQ(copied.bytes[3], 255);
}

}  // namespace
