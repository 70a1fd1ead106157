// A reused output world's clear zeroes only where the frame before said it drew (our drawn extent
// suite): frames rendered one after another into one world give the same bytes with the suite
// offered and withheld (each clear then a full one), at every depth, with motion blur, metal,
// dense bubbles and at a downsample.
#include <string>
#include <utility>
#include <vector>

#include "tests/host/render_support.h"

namespace {

using namespace render_test;
using namespace render_test::controls;

class RenderClear : public RenderTest {};

int64_t PixelsIn(const std::vector<PF_Rect>& rects) {
  int64_t pixels = 0;
  for (const PF_Rect& r : rects) pixels += int64_t{r.right - r.left} * (r.bottom - r.top);
  return pixels;
}

TEST_F(RenderClear, FramesInSequenceAreTheSameWhetherTheClearIsOfTheDrawnBoxesOrWhole) {
  struct Case {
    const char* name;
    double amount;
    double size;
    int32_t reflection;
    PF_Fixed shutter;
    int32_t downsample;
  };
  const Case cases[] = {
      {"liquid", 30, 1, kLiquid, 0, 1},
      {"liquid, 180 degree shutter", 12, 1, kLiquid, 32768, 1},
      {"metal, 360 degree shutter", 8, 1, kMetal, 65536, 1},
      {"dense", 200, 1, kLiquid, 0, 1},
      {"metal at half resolution", 30, 1, kMetal, 0, 2},
  };
  constexpr int32_t kFrames = 4;
  for (const Depth depth : {Depth::k8, Depth::k16, Depth::k32}) {
    const World full = render_test::TestLayer(depth, 240, 136);
    for (const Case& c : cases) {
      const World layer = c.downsample == 1
                              ? render_test::CopyOf(full)
                              : minihost::Downsample(full, c.downsample, c.downsample);
      std::vector<std::vector<uint8_t>> frames[2];
      for (const bool offered : {true, false}) {
        Instance instance(host_);
        instance.SetParam(kAmount, ParamValue::Constant(c.amount));
        instance.SetParam(kSize, ParamValue::Constant(c.size));
        instance.SetParam(kAmplitude, ParamValue::Constant(40));
        instance.SetParam(kReflection, ParamValue::Constant(c.reflection));
        RenderSettings settings;
        settings.depth = depth;
        settings.shutter_angle = c.shutter;
        settings.downsample_x = settings.downsample_y = {1, uint32_t(c.downsample)};
        settings.offer_drawn_extent_suite = offered;
        RenderOutput out;
        for (int32_t frame = 0; frame < kFrames; ++frame) {
          const std::string what = std::to_string(int(depth)) + "-bit, " + c.name + ", frame " +
                                   std::to_string(frame) + (offered ? "" : ", withheld");
          settings.current_time = frame;
          const void* kept =
              std::as_const(out.world).empty() ? nullptr : std::as_const(out.world).pf().data;
          instance.Render(layer, settings, out);
          ASSERT_EQ(out.result, PF_Err_NONE) << what;
          if (kept) {
            ASSERT_EQ(std::as_const(out.world).pf().data, kept) << what << ": reused";
          }
          // The clear of the next frame zeroes only these, as they are fewer pixels than the world.
          const std::vector<PF_Rect>* drawn = std::as_const(out.world).DrawnRects();
          EXPECT_EQ(drawn != nullptr, offered) << what;
          if (drawn) {
            EXPECT_LT(PixelsIn(*drawn), int64_t{out.world.width()} * out.world.height()) << what;
          }
          EXPECT_TRUE(std::as_const(out.world).PaddingIntact()) << what;
          EXPECT_FALSE(render_test::IsClear(out.world)) << what;
          frames[offered ? 0 : 1].push_back(render_test::BytesOf(out.world));
        }
      }
      for (int32_t frame = 0; frame < kFrames; ++frame) {
        EXPECT_EQ(frames[0][size_t(frame)], frames[1][size_t(frame)])
            << int(depth) << "-bit, " << c.name << ", frame " << frame;
      }
    }
  }
}

}  // namespace
