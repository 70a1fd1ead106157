// The pieces the front ends share: pixel copies through strided views, the 16-bit scales, frame
// rates from a host's frames per second, when catch-up is worth it, and the driver of an instance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/catch_up_policy.h"
#include "bridge/controls.h"
#include "bridge/effect_driver.h"
#include "bridge/frame_time.h"
#include "bridge/linked_effect.h"
#include "bridge/pixel_rows.h"
#include "bridge/row_bands.h"
#include "host/pf_look_suite.h"
#include "minihost/faults.h"
#include "tests/support/controls.h"

namespace {

using namespace spumora::bridge;

// The renderer's files convert through the same scales (bridge/sample_scale.h), so the two are held
// to their definition, round(v x to / from) with halves up and clamped to full: in doubles, where
// 65535 / 32768 is exact and no v x 32768 / 65535 comes within 2^-17 of a half.
TEST(BridgeSixteenBits, RoundTheRealQuotientHalvesUpBothWaysAndRoundTrip) {
  for (uint32_t v = 0; v <= 65535; ++v) {
    const auto sample = uint16_t(v);
    ASSERT_EQ(WorldFrom16(sample), uint16_t(std::floor(v * 32768.0 / 65535.0 + 0.5))) << v;
  }
  for (uint32_t w = 0; w <= 65535; ++w) {
    const auto channel = uint16_t(w);
    ASSERT_EQ(SixteenFromWorld(channel),
              uint16_t(std::min(65535.0, std::floor(w * 65535.0 / 32768.0 + 0.5))))
        << w;
    if (w <= 32768) {
      ASSERT_EQ(WorldFrom16(SixteenFromWorld(channel)), channel) << w;
    }
  }
}

TEST(BridgeHalfFloats, EveryHalfComesBackAndFloatsRoundToTheNearestEven) {
  for (uint32_t h = 0; h <= 0xffff; ++h) {
    const auto half = uint16_t(h);
    const float value = HalfToFloat(half);
    if (std::isnan(value)) {
      ASSERT_EQ(FloatToHalf(value) & 0x7c00, 0x7c00) << h;
      ASSERT_NE(FloatToHalf(value) & 0x3ff, 0) << h;
    } else {
      ASSERT_EQ(FloatToHalf(value), half) << h;
    }
  }
  struct Case {
    float value;
    uint16_t half;
  };
  const Case cases[] = {
      {1.0f, 0x3c00},
      {-2.0f, 0xc000},
      {65504.0f, 0x7bff},
      {65520.0f, 0x7c00},  // halfway to the next: even, infinity
      {1e9f, 0x7c00},
      {1.0f + 0x1p-11f, 0x3c00},  // a tie: the even one below
      {1.0f + 0x3p-11f, 0x3c02},
      {1.0f + 0x1p-12f, 0x3c00},
      {0x1p-24f, 0x0001},
      {0x1p-25f, 0x0000},  // the tie below the smallest half
      {0x1.8p-25f, 0x0001},
      {0x1p-14f, 0x0400},      // the smallest normal
      {0x1.ffcp-15f, 0x0400},  // halfway from the largest subnormal: up into the normals
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
}

// A 3 x 2 window at (1, 1) of a 5 x 4 RGBA image, rows stored bottom-up with padding.
struct StridedImage {
  static constexpr int kWidth = 5, kHeight = 4, kPad = 6;
  static constexpr ptrdiff_t kRowBytes = kWidth * 4 * 2 + kPad;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kRowBytes) * kHeight, 0xEE);
  // Pixel (x, y) of the image, y counted from the top.
  uint16_t* At(int x, int y) {
    return reinterpret_cast<uint16_t*>(bytes.data() + (kHeight - 1 - y) * kRowBytes + x * 8);
  }
  PixelView Window() {
    PixelView view;
    view.top_row = At(1, 1);
    view.row_bytes = -kRowBytes;
    view.width = 3;
    view.height = 2;
    view.sample = SampleType::kU16;
    return view;
  }
};

TEST(BridgePixelRows, BottomUpWindowGoesInAndComesBackInPlace) {
  StridedImage image;
  for (int y = 1; y < 3; ++y) {
    for (int x = 1; x < 4; ++x) {
      uint16_t* p = image.At(x, y);
      // Values a world channel gives, so that they come back as they went.
      p[0] = SixteenFromWorld(uint16_t(1000 * x + y));
      p[1] = SixteenFromWorld(7);
      p[2] = 65535;
      p[3] = SixteenFromWorld(uint16_t(100 * y));
    }
  }
  minihost::World world(minihost::Depth::k16, 3, 2);
  CopyIntoWorld(image.Window(), world);
  const PF_Pixel16& corner = world.at<PF_Pixel16>(2, 1);  // image pixel (3, 2)
  EXPECT_EQ(corner.red, 3002);
  EXPECT_EQ(corner.blue, 32768);
  EXPECT_EQ(corner.alpha, 200);

  StridedImage target;
  target.bytes = image.bytes;
  for (int y = 1; y < 3; ++y) std::memset(target.At(1, y), 0, 3 * 8);
  CopyFromWorld(world, 0, 0, target.Window());
  const std::vector<uint8_t>& before = image.bytes;
  EXPECT_EQ(target.bytes, before) << "the window's pixels return, nothing else is touched";
}

// Rows are walked in the order they lie in memory: an image stored bottom-up goes into the world
// and comes back out exactly as the same image stored top-down, at every sample type and
// premultiplied or not.
TEST(BridgePixelRows, BottomUpRowsCopyAsTopDownRowsDo) {
  constexpr int32_t kWidth = 7, kHeight = 5;
  const struct {
    SampleType sample;
    bool premultiplied;
  } cases[] = {{SampleType::kU8, false},  {SampleType::kU8, true},   {SampleType::kU16, false},
               {SampleType::kU16, true},  {SampleType::kF32, false}, {SampleType::kF32, true},
               {SampleType::kF16, false}, {SampleType::kF16, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "sample " << int(c.sample) << ", premultiplied " << c.premultiplied);
    PixelView top_down{nullptr, 0, kWidth, kHeight, c.sample, Channels::kRgba, c.premultiplied};
    const size_t row = size_t(kWidth) * BytesPerPixel(top_down);
    top_down.row_bytes = ptrdiff_t(row);
    // Bytes a sample of any type may hold (halves and floats among them finite), alpha high.
    std::vector<uint8_t> down(row * kHeight);
    for (size_t i = 0; i < down.size(); ++i) down[i] = uint8_t((i * 37 + 11) % 61);
    std::vector<uint8_t> up(down.size());
    for (int32_t y = 0; y < kHeight; ++y)
      std::memcpy(up.data() + (kHeight - 1 - y) * row, down.data() + y * row, row);
    top_down.top_row = down.data();
    PixelView bottom_up = top_down;
    bottom_up.top_row = up.data() + (kHeight - 1) * row;
    bottom_up.row_bytes = -ptrdiff_t(row);

    minihost::World from_down(DepthOf(c.sample), kWidth, kHeight);
    minihost::World from_up(DepthOf(c.sample), kWidth, kHeight);
    CopyIntoWorld(top_down, from_down);
    CopyIntoWorld(bottom_up, from_up);
    EXPECT_TRUE(from_up.SamePixels(from_down));

    std::vector<uint8_t> out_down(down.size()), out_up(down.size());
    top_down.top_row = out_down.data();
    bottom_up.top_row = out_up.data() + (kHeight - 1) * row;
    CopyFromWorld(from_down, 0, 0, top_down);
    CopyFromWorld(from_down, 0, 0, bottom_up);
    for (int32_t y = 0; y < kHeight; ++y) {
      EXPECT_EQ(
          0, std::memcmp(out_up.data() + (kHeight - 1 - y) * row, out_down.data() + y * row, row))
          << "row " << y;
    }
  }
}

// A frame large enough to be written past the caches, with an odd width and rows that start off
// the 16-byte stretches streamed, goes in and out as a pixel-by-pixel copy puts it: in the
// world's order (alpha first) and back byte for byte.
TEST(BridgePixelRows, AStreamedFrameCopiesAsPixelByPixel) {
  constexpr int32_t kWidth = 1203, kHeight = 1001;
  const size_t row = size_t(kWidth) * 4 + 4;
  std::vector<uint8_t> storage(row * kHeight + 4);
  uint8_t* const pixels = storage.data() + 4;  // 4 bytes past the allocation's alignment
  for (size_t i = 0; i < row * kHeight; ++i) pixels[i] = uint8_t((i * 131 + i / 4099) & 0xff);
  for (const ptrdiff_t direction : {1, -1}) {
    SCOPED_TRACE(direction > 0 ? "top-down" : "bottom-up");
    PixelView view{direction > 0 ? pixels : pixels + (kHeight - 1) * row,
                   direction * ptrdiff_t(row), kWidth, kHeight};
    minihost::World world(minihost::Depth::k8, kWidth, kHeight);
    CopyIntoWorld(view, world);
    size_t wrong = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      const uint8_t* in = static_cast<const uint8_t*>(view.top_row) + y * view.row_bytes;
      for (int32_t x = 0; x < kWidth; ++x, in += 4) {
        const PF_Pixel& p = world.at<PF_Pixel>(x, y);
        wrong += p.red != in[0] || p.green != in[1] || p.blue != in[2] || p.alpha != in[3];
      }
    }
    EXPECT_EQ(wrong, 0u);
    // In row bands, each smaller than the streaming threshold, the world's size still decides.
    minihost::World banded(minihost::Depth::k8, kWidth, kHeight);
    CopyIntoWorldInBands(view, banded, 7);
    EXPECT_TRUE(banded.SamePixels(world));
    std::vector<uint8_t> back_storage(storage.size(), 0x5A);
    std::vector<uint8_t> banded_storage(storage.size(), 0x5A);
    PixelView banded_view = view;
    banded_view.top_row =
        direction > 0 ? banded_storage.data() + 4 : banded_storage.data() + 4 + (kHeight - 1) * row;
    CopyFromWorldInBands(world, 0, 0, banded_view, 7);
    uint8_t* const back = back_storage.data() + 4;
    view.top_row = direction > 0 ? back : back + (kHeight - 1) * row;
    CopyFromWorld(world, 0, 0, view);
    for (int32_t y = 0; y < kHeight; ++y) {
      ASSERT_EQ(0, std::memcmp(back + y * row, pixels + y * row, size_t(kWidth) * 4)) << y;
      ASSERT_EQ(back[y * row + size_t(kWidth) * 4], 0x5A) << "past the row, nothing written";
    }
    EXPECT_EQ(banded_storage, back_storage) << "in bands as in one pass";
  }
}

TEST(BridgePixelRows, RgbBecomesOpaqueAndAlphaAWhiteMatte) {
  uint8_t rgb[] = {10, 20, 30, 40, 50, 60};
  uint8_t alpha[] = {77, 0};
  minihost::World world(minihost::Depth::k8, 2, 1);
  CopyIntoWorld(PixelView{rgb, 6, 2, 1, SampleType::kU8, Channels::kRgb}, world);
  EXPECT_EQ(world.at<PF_Pixel>(1, 0).alpha, 255);
  EXPECT_EQ(world.at<PF_Pixel>(1, 0).blue, 60);
  CopyIntoWorld(PixelView{alpha, 2, 2, 1, SampleType::kU8, Channels::kAlpha}, world);
  EXPECT_EQ(world.at<PF_Pixel>(0, 0).red, 77);
  EXPECT_EQ(world.at<PF_Pixel>(0, 0).alpha, 77);
}

TEST(BridgePixelRows, RefusesWhatDoesNotFit) {
  float pixels[16] = {};
  minihost::World world(minihost::Depth::k32, 2, 2);
  const PixelView view{pixels, 32, 2, 2, SampleType::kF32, Channels::kRgba};
  EXPECT_NO_THROW(CopyFromWorld(world, 0, 0, view));
  EXPECT_THROW(CopyFromWorld(world, 1, 0, view), std::invalid_argument);
  PixelView eight = view;
  eight.sample = SampleType::kU8;
  EXPECT_THROW(CopyIntoWorld(eight, world), std::invalid_argument);
}

TEST(BridgeFrameTime, RatesFromFramesPerSecond) {
  struct Case {
    double fps;
    uint32_t time_scale;
    int32_t frame_step;
  };
  const Case cases[] = {{25, 25, 1},          {24, 24, 1},           {30000.0 / 1001, 30000, 1001},
                        {29.97, 30000, 1001}, {23.976, 24000, 1001}, {59.94, 60000, 1001},
                        {12.5, 25, 2},        {120, 120, 1}};
  for (const Case& c : cases) {
    const std::optional<FrameRate> rate = RateOfFramesPerSecond(c.fps);
    ASSERT_TRUE(rate) << c.fps;
    EXPECT_EQ(rate->time_scale, c.time_scale) << c.fps;
    EXPECT_EQ(rate->frame_step, c.frame_step) << c.fps;
  }
  EXPECT_FALSE(RateOfFramesPerSecond(0));
  EXPECT_FALSE(RateOfFramesPerSecond(-25));
  EXPECT_FALSE(RateOfFramesPerSecond(std::nan("")));
  EXPECT_EQ(EffectTimeOf(1001, FrameRate{30000, 1001}), 1001 * 1001);
  EXPECT_FALSE(EffectTimeOf(int64_t{3} << 31, FrameRate{25, 1}));
}

// Each front end reports a refused rate under its own setting's name: the error names none.
TEST(BridgeFrameRate, RefusesWithTheValueAndWhatIsAcceptedUnderNoSettingsName) {
  EXPECT_EQ(ParseFrameRate(" 60000/1001 ").time_scale, 60000u);
  EXPECT_EQ(ParseFrameRate("59.94").frame_step, 1001);
  try {
    ParseFrameRate("12.5");
    FAIL() << "12.5 was accepted";
  } catch (const FrameRateError& e) {
    EXPECT_EQ(e.value, "12.5");
    EXPECT_NE(e.problem.find("as a fraction"), std::string::npos) << e.problem;
    EXPECT_EQ(std::string(e.what()), "'12.5' " + e.problem);
  }
}

TEST(BridgeCatchUp, OnlyWhereItIsNeededOrCheaper) {
  struct Case {
    int64_t frames;
    int32_t frame;
    bool vary;
    bool catch_up;
  };
  const Case cases[] = {
      {0, 10, true, false},  // standing at the frame already
      {10, 10, true, true},  // animated speeds: the in-order sums need every frame
      {1000, 1000, true, true},
      {1000, 1000, false, false},  // constant: the effect's own sums from 0 are cheaper
      {2, 100, false, true},       // two frames on: cheaper than integrating 100 frames
      {13, 100, false, false},
      {12, 96, false, true},  // catch-up costing exactly the integration: catch up
      {12, 95, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShouldCatchUp(c.frames, c.frame, c.vary), c.catch_up)
        << c.frames << " frames to " << c.frame << (c.vary ? " varying" : " constant");
  }
}

// A small frame with a speed that bends, so a frame integrated from time 0 differs from the
// in-order pass's.
class BridgeEffectDriver : public ::testing::Test {
 protected:
  static constexpr int32_t kSide = 24;

  static minihost::RenderSettings At(int32_t frame) {
    minihost::RenderSettings settings;
    settings.current_time = frame;
    return settings;
  }
  static void Animate(EffectDriver& driver) {
    using namespace spumora_test::controls;
    driver.SetParam(kAmount, minihost::ParamValue::Constant(60));
    driver.SetParam(kSpeed, minihost::ParamValue{{{0, 0.5}, {4, 4}, {9, -2}}});
  }
  // Frame `frame` after rendering every frame before it in order on a fresh instance.
  std::vector<uint8_t> InOrderFrame(int32_t frame) {
    EffectDriver driver(host_);
    EXPECT_TRUE(driver.SetUp().ok());
    Animate(driver);
    for (int32_t f = 0; f <= frame; ++f) EXPECT_TRUE(driver.Render(f, layer_, At(f), out_).ok());
    return Pixels(out_.world);
  }
  static std::vector<uint8_t> Pixels(const minihost::World& world) {
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < world.height(); ++y) {
      const auto* row = reinterpret_cast<const uint8_t*>(world.row<PF_Pixel>(y));
      bytes.insert(bytes.end(), row, row + size_t(world.width()) * sizeof(PF_Pixel));
    }
    return bytes;
  }

  // An opaque gradient for the bubbles to refract and shade.
  static minihost::World Layer() {
    minihost::World layer(minihost::Depth::k8, kSide, kSide);
    for (int32_t y = 0; y < kSide; ++y) {
      PF_Pixel* row = layer.row<PF_Pixel>(y);
      for (int32_t x = 0; x < kSide; ++x)
        row[x] = PF_Pixel{255, uint8_t(x * 10), uint8_t(y * 10), uint8_t(128 + x - y)};
    }
    return layer;
  }

  minihost::Host host_{LinkedEffect()};
  minihost::World layer_ = Layer();
  minihost::RenderOutput out_;
};

TEST_F(BridgeEffectDriver, AFailedFrameIsSaidOnceAndTheRestartedPassCatchesUpToThePassesFrame) {
  const std::vector<uint8_t> expected = InOrderFrame(7);
  EffectDriver driver(host_);
  ASSERT_TRUE(driver.SetUp().ok());
  Animate(driver);
  for (int32_t f = 0; f < 3; ++f) ASSERT_TRUE(driver.Render(f, layer_, At(f), out_).ok());
  EXPECT_EQ(driver.position().next_frame, 3);

  host_.AddFault(minihost::FaultPlan(minihost::HostCall::kFill, 0, PF_Err_OUT_OF_MEMORY));
  const EffectAnswer failed = driver.Render(3, layer_, At(3), out_);
  host_.ClearFaults();
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(driver.position().next_frame, 3);  // the failed frame did not move the pass
  EXPECT_EQ(AnswerText(failed), "the effect answered frame 3 with error " +
                                    std::to_string(PF_Err_OUT_OF_MEMORY) +
                                    (failed.message.empty() ? "" : ": " + failed.message));

  ASSERT_TRUE(driver.Restart(1).ok());
  EXPECT_EQ(driver.generation(), 1u);
  EXPECT_EQ(driver.position().next_frame, 0);
  ASSERT_TRUE(driver.CatchUpTo(7, At(7), /*integrated_controls_vary=*/true).ok());
  EXPECT_EQ(driver.position().next_frame, 7);
  ASSERT_TRUE(driver.Render(7, layer_, At(7), out_).ok());
  EXPECT_EQ(Pixels(out_.world), expected);
}

TEST_F(BridgeEffectDriver, CatchUpStopsWhenAskedAndAnInstancePastTheFrameStartsAgain) {
  const std::vector<uint8_t> expected = InOrderFrame(4);
  EffectDriver driver(host_);
  ASSERT_TRUE(driver.SetUp().ok());
  Animate(driver);
  const EffectAnswer stopped =
      driver.CatchUpTo(9, At(9), true, [](int64_t done, int64_t) { return done < 2; });
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.result, PF_Err_NONE);
  EXPECT_EQ(driver.position().next_frame, 2);

  ASSERT_TRUE(driver.CatchUpTo(9, At(9), true).ok());
  ASSERT_TRUE(driver.Render(9, layer_, At(9), out_).ok());
  EXPECT_EQ(driver.position().next_frame, 10);
  ASSERT_TRUE(driver.CatchUpTo(4, At(4), true).ok());  // behind where it stands: from frame 0
  EXPECT_EQ(driver.position().next_frame, 4);
  ASSERT_TRUE(driver.Render(4, layer_, At(4), out_).ok());
  EXPECT_EQ(Pixels(out_.world), expected);
}

// The controls set before survive: a front end need not set them again on the new instance.
TEST_F(BridgeEffectDriver, ARefusedSetUpIsLetGoAndTriedAgainWithTheControlsSetBefore) {
  const std::vector<uint8_t> expected = InOrderFrame(7);
  EffectDriver driver(host_);
  Animate(driver);
  host_.AddFault(minihost::FaultPlan(minihost::HostCall::kNewHandle, 0, 0, true));
  const EffectAnswer refused = driver.SetUp();
  host_.ClearFaults();
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(driver.ready());
  EXPECT_EQ(AnswerText(refused).rfind("the effect answered sequence set-up with error ", 0), 0u)
      << AnswerText(refused);
  ASSERT_TRUE(driver.Restart().ok());  // without an instance, a restart sets one up
  ASSERT_TRUE(driver.ready());
  for (int32_t f = 0; f <= 7; ++f) ASSERT_TRUE(driver.Render(f, layer_, At(f), out_).ok());
  EXPECT_EQ(Pixels(out_.world), expected);
}

TEST(BridgeControls, ReadFromTheRegistration) {
  const std::vector<ControlSpec>& controls = LinkedControls();
  ASSERT_EQ(controls.size(), 7u + SpumoraLook_COUNT);
  // The look controls follow, numbered on from the registered ones.
  EXPECT_EQ(controls[7].name, "Seed");
  EXPECT_EQ(controls[7].index, 8);
  EXPECT_EQ(controls[7].look, SpumoraLook_SEED);
  EXPECT_EQ(controls.back().option, "--emitter-bottom");
  EXPECT_EQ(controls.back().default_value, 1.0);
  EXPECT_EQ(controls[6].look, -1);
  EXPECT_EQ(controls[1].name, "Bubble Speed");
  EXPECT_TRUE(controls[1].integrated);
  EXPECT_EQ(controls[1].valid_min, -30);
  EXPECT_FALSE(controls[0].integrated);
  EXPECT_TRUE(controls[3].integrated);
  EXPECT_EQ(controls[6].kind, ControlKind::kChoice);
  EXPECT_EQ(controls[6].choices.back(), "Fade Outwards");
  EXPECT_EQ(ShutterAngle(180), 32768);
  EXPECT_EQ(ShutterAngle(9000), ShutterAngle(720));
  EXPECT_EQ(ShutterAngle(std::nan("")), 0);
}

}  // namespace
