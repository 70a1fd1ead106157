// The look controls of the stand-in host's look suite on a small frame, each against what it is
// said to do: a tint of amount 1 is the tint's colour wherever a lens is drawn, a rim highlight
// only brightens, a seed gives another field, and a refused read of the suite ends the frame.
#include <cmath>
#include <string>

#include "host/pf_look_suite.h"
#include "tests/host/render_support.h"

namespace {

using namespace render_test;
using namespace render_test::controls;

class RenderLooks : public RenderTest, public ::testing::WithParamInterface<Depth> {
 protected:
  RenderOutput Render(const std::vector<std::pair<int32_t, double>>& looks, double size = 4) {
    Instance instance(host_);
    instance.SetParam(kAmount, ParamValue::Constant(30));
    instance.SetParam(kSize, ParamValue::Constant(size));
    instance.SetParam(kAmplitude, ParamValue::Constant(10));
    instance.SetParam(kShading, ParamValue::Constant(kNone));
    for (const auto& [control, value] : looks)
      instance.SetLook(control, ParamValue::Constant(value));
    RenderSettings settings;
    settings.current_time = 12;
    settings.depth = GetParam();
    RenderOutput out;
    instance.Render(TestLayer(GetParam(), 96, 64), settings, out);
    EXPECT_EQ(out.result, PF_Err_NONE);
    return out;
  }
};

template <class Pixel>
int32_t CountOtherThanTint(const World& frame, const Pixel& tint) {
  int32_t other = 0;
  for (int32_t y = 0; y < frame.height(); ++y) {
    for (int32_t x = 0; x < frame.width(); ++x) {
      const Pixel& p = frame.row<Pixel>(y)[x];
      if (!(p.alpha > 0)) continue;
      const auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-6; };
      other += !(near(p.red, tint.red) && near(p.green, tint.green) && near(p.blue, tint.blue));
    }
  }
  return other;
}

TEST_P(RenderLooks, ATintOfAmountOneIsTheTintsColourWhereverALensIsDrawn) {
  const RenderOutput out = Render({{SpumoraLook_TINT_RED, 0.25},
                                   {SpumoraLook_TINT_GREEN, 0.5},
                                   {SpumoraLook_TINT_BLUE, 1.0},
                                   {SpumoraLook_TINT_AMOUNT, 1.0}});
  ASSERT_FALSE(IsClear(out.world));
  minihost::WithPixelType(GetParam(), [&](auto pixel) {
    using Pixel = decltype(pixel);
    using Channel = decltype(pixel.red);
    // Channels from 0 to 1 of the full value, truncated at the integer depths as every
    // conversion there is.
    const float full = std::is_same_v<Channel, float> ? 1.0f
                       : sizeof(Channel) == 1         ? 255.0f
                                                      : 32768.0f;
    const Pixel tint{Channel(full), Channel(0.25f * full), Channel(0.5f * full), Channel(full)};
    EXPECT_EQ(CountOtherThanTint(out.world, tint), 0);
  });
}

TEST_P(RenderLooks, ARimHighlightOnlyBrightensAndATintOfAmountZeroIsNone) {
  const RenderOutput plain = Render({});
  const RenderOutput rim = Render({{SpumoraLook_RIM_HIGHLIGHT, 1.0}, {SpumoraLook_RIM_ANGLE, 0}});
  const RenderOutput untinted =
      Render({{SpumoraLook_TINT_RED, 1.0}, {SpumoraLook_TINT_GREEN, 0.0}});
  EXPECT_TRUE(untinted.world.SamePixels(plain.world));
  EXPECT_FALSE(rim.world.SamePixels(plain.world));
  minihost::WithPixelType(GetParam(), [&](auto pixel) {
    using Pixel = decltype(pixel);
    int32_t darker = 0, brighter = 0;
    for (int32_t y = 0; y < plain.world.height(); ++y) {
      for (int32_t x = 0; x < plain.world.width(); ++x) {
        const Pixel& a = plain.world.row<Pixel>(y)[x];
        const Pixel& b = rim.world.row<Pixel>(y)[x];
        EXPECT_EQ(a.alpha, b.alpha);
        darker += b.red < a.red || b.green < a.green || b.blue < a.blue;
        brighter += b.red > a.red || b.green > a.green || b.blue > a.blue;
      }
    }
    EXPECT_EQ(darker, 0);
    EXPECT_GT(brighter, 0);
  });
}

TEST_P(RenderLooks, ASeedGivesAnotherFieldAndVariationsOfZeroAreNone) {
  const RenderOutput plain = Render({});
  EXPECT_FALSE(Render({{SpumoraLook_SEED, 5}}).world.SamePixels(plain.world));
  EXPECT_FALSE(Render({{SpumoraLook_SIZE_VARIATION, 1}}).world.SamePixels(plain.world));
  EXPECT_TRUE(Render({{SpumoraLook_SIZE_VARIATION, 0}, {SpumoraLook_WOBBLE_VARIATION, 0}})
                  .world.SamePixels(plain.world));
}

// Bubbles rising in the region's left quarter leave the rest of the frame clear: every centre is
// inside, and no disc reaches beyond a bubble's largest radius (a small Bubble Size here).
TEST_P(RenderLooks, TheEmitterRegionKeepsTheBubblesInIt) {
  const RenderOutput out = Render({{SpumoraLook_EMITTER_RIGHT, 0.25}}, /*size=*/1);  // r <= 16
  const size_t bytes = minihost::BytesPerPixel(GetParam());
  int32_t drawn_right = 0;
  for (int32_t y = 0; y < out.world.height(); ++y) {
    const uint8_t* row = out.world.row<uint8_t>(y);
    for (int32_t x = 24 + 20; x < out.world.width(); ++x) {
      for (size_t b = 0; b < bytes; ++b) drawn_right += row[size_t(x) * bytes + b] != 0;
    }
  }
  EXPECT_FALSE(IsClear(out.world));
  EXPECT_EQ(drawn_right, 0);
}

TEST_P(RenderLooks, ARefusedReadOfTheLookSuiteEndsTheFrameWithTheRefusal) {
  host_.AddFault(minihost::FaultPlan(minihost::HostCall::kLookAtTime, 3, PF_Err_OUT_OF_MEMORY));
  Instance instance(host_);
  RenderSettings settings;
  settings.current_time = 3;
  settings.depth = GetParam();
  RenderOutput out;
  instance.Render(TestLayer(GetParam(), 32, 32), settings, out);
  host_.ClearFaults();
  EXPECT_EQ(out.result, PF_Err_OUT_OF_MEMORY);
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, RenderLooks,
                         ::testing::Values(Depth::k8, Depth::k16, Depth::k32),
                         [](const ::testing::TestParamInfo<Depth>& depth_info) {
                           return "Bits" + std::to_string(int(depth_info.param));
                         });

}  // namespace
