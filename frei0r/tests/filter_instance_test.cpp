// The adapter as hosts drive it: frames of any size and alpha come back as the effect renders
// them through the stand-in host, sequential frames take the effect's incremental path, a seek
// gives the frame a sequential render gives, and a frame the effect cannot render leaves the
// input unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "bridge/pixel_rows.h"
#include "frei0r/filter_instance.h"
#include "frei0r/frei0r_api.h"
#include "frei0r/tests/frame_support.h"
#include "minihost/faults.h"

namespace {

using frei0r_test::Frame;
using frei0r_test::PatternFrame;
using frei0r_test::ReferenceFrame;
using frei0r_test::SettingsAt;
using minihost::FaultPlan;
using minihost::HostCall;
using spumora::frei0r::FilterInstance;

void Set(FilterInstance& filter, int index, double v) { filter.SetParam(index, &v); }
void SetText(FilterInstance& filter, int index, const char* text) { filter.SetParam(index, &text); }

// Big bubbles in abundance, so that even small frames are covered.
void Crowd(FilterInstance& filter, double amount = 200) {
  Set(filter, 0, amount / 5000);
  Set(filter, 4, (6.0 - 1.0) / 49.0);  // size 6
}
frei0r_test::Controls Crowded(double amount = 200) {
  frei0r_test::Controls c;
  c.amount = amount;
  c.size = 6;
  return c;
}

TEST(FilterInstance, PixelsCrossBetweenRgbaAndTheWorldChannelForChannel) {
  const uint8_t rgba[8] = {1, 2, 3, 4, 250, 251, 252, 0};
  minihost::World world(minihost::Depth::k8, 2, 1);
  const auto view = [](const uint8_t* pixels) {
    return spumora::bridge::PixelView{const_cast<uint8_t*>(pixels), 8, 2, 1};
  };
  spumora::bridge::CopyIntoWorld(view(rgba), world);
  EXPECT_EQ(world.at<PF_Pixel>(0, 0).alpha, 4);
  EXPECT_EQ(world.at<PF_Pixel>(0, 0).red, 1);
  EXPECT_EQ(world.at<PF_Pixel>(0, 0).green, 2);
  EXPECT_EQ(world.at<PF_Pixel>(0, 0).blue, 3);
  EXPECT_EQ(world.at<PF_Pixel>(1, 0).alpha, 0);
  EXPECT_EQ(world.at<PF_Pixel>(1, 0).red, 250);  // colour under zero alpha is kept: straight
  uint8_t back[8] = {};
  spumora::bridge::CopyFromWorld(world, 0, 0, view(back));
  EXPECT_EQ(std::memcmp(back, rgba, sizeof rgba), 0);
  EXPECT_TRUE(world.PaddingIntact());
}

// Sizes hosts send that no frei0r rule allows: odd, a single pixel, MLT's slices, tall and thin.
TEST(FilterInstance, AnyFrameSizeRendersAsTheEffectRendersIt) {
  struct Size {
    uint32_t width, height;
  };
  const Size sizes[] = {{1, 1}, {7, 5}, {321, 239}, {322, 242}, {1280, 48}, {3, 401}};
  for (const Size size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    FilterInstance filter(size.width, size.height, false);
    Crowd(filter);
    const Frame input = PatternFrame(size.width, size.height);
    Frame output(input.size(), 0xDEADBEEF);
    filter.Update(0.4, input.data(), output.data());  // frame 10 at 25 fps
    ASSERT_TRUE(filter.last_frame_rendered()) << filter.last_failure();
    EXPECT_EQ(output, ReferenceFrame(input, size.width, size.height, SettingsAt(10), Crowded()));
    if (size.width * size.height > 1000) {
      EXPECT_NE(output, input);
      EXPECT_NE(output, Frame(input.size(), 0)) << "bubbles drawn";
    }
  }
}

TEST(FilterInstance, FramesWithoutPixelsAreNoFailure) {
  for (const uint32_t width : {0u, 5u}) {
    FilterInstance filter(width, width == 0 ? 5 : 0, false);
    uint32_t none = 0x12345678;
    filter.Update(0.0, &none, &none);
    EXPECT_TRUE(filter.last_frame_rendered());
    EXPECT_EQ(none, 0x12345678u);
  }
  FilterInstance filter(8, 8, false);
  filter.Update(0.0, nullptr, nullptr);  // ignored
}

TEST(FilterInstance, EachControlSettingRendersAsTheEffectWithThoseValues) {
  const uint32_t w = 160, h = 96;
  const Frame input = PatternFrame(w, h, 3);
  FilterInstance filter(w, h, false);
  Crowd(filter, 60);
  Set(filter, 1, 0.55);                               // speed 3
  Set(filter, 5, 1.0);                                // metal
  Set(filter, 6, 0.25);                               // lighten
  Set(filter, spumora::frei0r::kShutterParam, 0.25);  // 180 degrees
  Set(filter, spumora::frei0r::kQualityParam, 0.0);   // draft
  SetText(filter, spumora::frei0r::kFrameRateParam, "30000/1001");
  Frame output(input.size());
  filter.Update(1001.0 * 7 / 30000, input.data(), output.data());
  ASSERT_TRUE(filter.last_frame_rendered()) << filter.last_failure();

  frei0r_test::Controls c = Crowded(60);
  c.speed = 3;
  c.reflection = 2;
  c.shading = 2;
  minihost::RenderSettings settings = SettingsAt(7 * 1001, 30000, 1001);
  settings.shutter_angle = 32768;
  settings.high_quality = false;
  EXPECT_EQ(output, ReferenceFrame(input, w, h, settings, c));
}

// Kdenlive's description: every number the control's own value, times in seconds given as 1.
TEST(FilterInstance, NaturalUnitsRenderAsTheEffectWithThoseValues) {
  const uint32_t w = 96, h = 64;
  const Frame input = PatternFrame(w, h, 5);
  FilterInstance filter(w, h, false);
  Set(filter, spumora::frei0r::kNaturalUnitsParam, 1.0);
  SetText(filter, spumora::frei0r::kTimeUnitParam, "1");
  Set(filter, 0, 60);
  Set(filter, 1, -2.5);
  Set(filter, 4, 7);
  Set(filter, 5, 2);                                 // metal
  Set(filter, 6, 3);                                 // darken
  Set(filter, spumora::frei0r::kShutterParam, 180);  // degrees
  testing::internal::CaptureStderr();
  Frame output(input.size());
  filter.Update(0.4, input.data(), output.data());
  ASSERT_TRUE(filter.last_frame_rendered()) << filter.last_failure();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  frei0r_test::Controls c;
  c.amount = 60;
  c.speed = -2.5;
  c.size = 7;
  c.reflection = 2;
  c.shading = 3;
  minihost::RenderSettings settings = SettingsAt(10);
  settings.shutter_angle = 32768;
  EXPECT_EQ(output, ReferenceFrame(input, w, h, settings, c));
}

// ffmpeg and MLT pass any number: it is clamped, and each parameter says so once per instance
// (MLT sends every value again with every frame).
TEST(FilterInstance, NumbersOutOfRangeAreClampedAndToldOncePerParameter) {
  const uint32_t w = 32, h = 24;
  const Frame input = PatternFrame(w, h);
  struct Case {
    bool natural;
    int index;
    double v;
    const char* told;
    frei0r_test::Controls controls;
  };
  frei0r_test::Controls fast;
  fast.speed = 30;
  frei0r_test::Controls smallest;
  smallest.size = 1;
  frei0r_test::Controls metal;
  metal.reflection = 2;
  const Case cases[] = {
      {false, 1, 1.5,
       "spumora: bubble_speed 1.5 is not between 0 and 1, which span -30 to 30; using 1, that is "
       "30",
       fast},
      {false, 4, -2, "spumora: bubble_size -2 is not between 0 and 1, which span 1 to 50; using 0",
       smallest},
      {false, 5, 2, "spumora: reflection_type 2 is not between 0 and 1", metal},
      {true, 1, 45, "spumora: bubble_speed 45 is not between -30 and 30; using 30", fast},
      {false, 1, std::nan(""), "spumora: bubble_speed is not a number; using its default, 1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    FilterInstance filter(w, h, false);
    Set(filter, spumora::frei0r::kNaturalUnitsParam, c.natural ? 1.0 : 0.0);
    Set(filter, c.index, c.v);
    testing::internal::CaptureStderr();
    Frame first(input.size()), second(input.size());
    filter.Update(0.0, input.data(), first.data());
    filter.Update(0.04, input.data(), second.data());
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(told.find(c.told), 0u) << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_EQ(first, ReferenceFrame(input, w, h, SettingsAt(0), c.controls));
  }
  // Two parameters out of range: each told once.
  FilterInstance filter(w, h, false);
  Set(filter, 0, 150);
  Set(filter, 2, -1);
  testing::internal::CaptureStderr();
  Frame output(input.size());
  for (int frame = 0; frame < 3; ++frame) filter.Update(frame * 0.04, input.data(), output.data());
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 2) << told;
  EXPECT_NE(told.find("bubble_amount 150"), std::string::npos) << told;
  EXPECT_NE(told.find("wobble_amplitude -1"), std::string::npos) << told;
}

// Projects saved with Kdenlive's description of before natural_units hold time_unit as 0 (the
// text "s" kept as a number) and their numbers as positions: they render as they did, in
// seconds, without a word, whatever natural_units the newer description adds to them.
TEST(FilterInstance, AnEarlierKdenliveProjectKeepsItsPositionsAndSeconds) {
  const uint32_t w = 48, h = 32;
  const Frame input = PatternFrame(w, h);
  FilterInstance filter(w, h, false);
  SetText(filter, spumora::frei0r::kTimeUnitParam, "0");
  Set(filter, spumora::frei0r::kNaturalUnitsParam, 1.0);
  Set(filter, 0, 0.04);  // 200 bubbles
  testing::internal::CaptureStderr();
  Frame output(input.size());
  filter.Update(0.0, input.data(), output.data());
  filter.Update(2.0, input.data(), output.data());  // a jump that learns no milliseconds
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(filter.last_time().current_time, 50);
  frei0r_test::Controls c;
  c.amount = 200;
  EXPECT_EQ(output, ReferenceFrame(input, w, h, SettingsAt(50), c));
}

// Each frame of a sequential render follows the one before, so the effect adds one step to its
// cached sums instead of summing from time 0: its control reads stay the same from frame to frame.
TEST(FilterInstance, SequentialFramesTakeTheIncrementalPathAt2997) {
  const uint32_t w = 64, h = 48;
  const Frame input = PatternFrame(w, h);
  FilterInstance filter(w, h, false);
  Set(filter, 0, 0.004);  // 20 bubbles
  Frame output(input.size());
  std::vector<int64_t> reads;
  for (int64_t n = 0; n < 60; ++n) {
    // GStreamer's truncated nanoseconds, the least exact of the hosts' times.
    const int64_t ns = n * 1001 * 1000000000 / 30000;
    const auto before = filter.host().Counts()[HostCall::kCheckoutParam];
    filter.Update(double(ns) / 1e9, input.data(), output.data());
    ASSERT_TRUE(filter.last_frame_rendered()) << filter.last_failure();
    reads.push_back(filter.host().Counts()[HostCall::kCheckoutParam] - before);
  }
  EXPECT_EQ(filter.last_time().current_time, 59 * 1001);
  for (size_t n = 3; n < reads.size(); ++n) EXPECT_EQ(reads[n], reads[2]) << "frame " << n;
}

// A seek, a repeat and a later start give what a render from the first frame gives, since with
// constant controls the sums recomputed from time 0 equal the ones carried along.
TEST(FilterInstance, AFrameIsTheSameHoweverItIsReached) {
  const uint32_t w = 96, h = 64;
  const Frame input = PatternFrame(w, h, 1);
  FilterInstance sequential(w, h, true);  // ffmpeg's milliseconds
  Crowd(sequential, 40);
  std::vector<Frame> frames;
  for (int n = 0; n < 30; ++n) {
    Frame output(input.size());
    sequential.Update(40.0 * n, input.data(), output.data());
    frames.push_back(output);
  }
  FilterInstance seeking(w, h, true);
  Crowd(seeking, 40);
  for (const int n : {12, 13, 13, 29, 3, 4, 0}) {
    Frame output(input.size());
    seeking.Update(40.0 * n, input.data(), output.data());
    EXPECT_EQ(output, frames[n]) << "frame " << n;
  }
  EXPECT_EQ(frames[29], ReferenceFrame(input, w, h, SettingsAt(29), Crowded(40)));
}

// A refused allocation or another host error inside the stand-in host: the host gets its input
// back, nothing crashes, and the instance renders again once the host recovers.
TEST(FilterInstance, AFrameTheEffectCannotRenderIsTheInputUnchanged) {
  struct Case {
    const char* name;
    FaultPlan fault;
  };
  const Case cases[] = {
      {"no handle for the effect's cache", FaultPlan(HostCall::kNewHandle, 0, 0, true)},
      {"no memory for the output", FaultPlan(HostCall::kFill, 0, PF_Err_OUT_OF_MEMORY)},
      {"layer checkout refused", FaultPlan(HostCall::kCheckoutLayer, 0, PF_Err_OUT_OF_MEMORY)},
      {"no sampling suite", FaultPlan(HostCall::kAcquireSuite, 0, 0, true, "PF Sampling8 Suite")},
  };
  const uint32_t w = 33, h = 17;
  const Frame input = PatternFrame(w, h);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterInstance filter(w, h, false);
    Crowd(filter);
    filter.host().AddFault(c.fault);
    Frame output(input.size(), 0);
    filter.Update(0.2, input.data(), output.data());
    EXPECT_FALSE(filter.last_frame_rendered());
    EXPECT_FALSE(filter.last_failure().empty());
    EXPECT_EQ(output, input);

    filter.host().ClearFaults();
    filter.Update(0.24, input.data(), output.data());
    EXPECT_TRUE(filter.last_frame_rendered()) << filter.last_failure();
    EXPECT_EQ(output, ReferenceFrame(input, w, h, SettingsAt(6), Crowded()));
    EXPECT_EQ(filter.host().Outstanding(), std::vector<std::string>{});
    EXPECT_EQ(filter.host().Misuse(), std::vector<std::string>{});
  }
}

TEST(FilterInstance, InPlaceFramesRenderAndFailInPlace) {
  const uint32_t w = 40, h = 30;
  const Frame input = PatternFrame(w, h);
  FilterInstance filter(w, h, false);
  Crowd(filter);
  Frame frame = input;
  filter.Update(0.0, frame.data(), frame.data());
  EXPECT_EQ(frame, ReferenceFrame(input, w, h, SettingsAt(0), Crowded()));

  frame = input;
  filter.host().AddFault(FaultPlan(HostCall::kFill, 0, PF_Err_OUT_OF_MEMORY));
  filter.Update(0.04, frame.data(), frame.data());
  EXPECT_EQ(frame, input);
}

TEST(FilterInstance, TextsThatMeanNothingLeaveTheSettingAutomatic) {
  const uint32_t w = 48, h = 32;
  const Frame input = PatternFrame(w, h);
  FilterInstance filter(w, h, false);
  SetText(filter, spumora::frei0r::kFrameRateParam, "fast");
  SetText(filter, spumora::frei0r::kTimeUnitParam, "hours");
  Frame output(input.size());
  filter.Update(0.08, input.data(), output.data());
  EXPECT_TRUE(filter.last_frame_rendered());
  EXPECT_EQ(filter.last_time().current_time, 2);  // seconds, 25 fps
  const char* text = nullptr;
  filter.GetParam(spumora::frei0r::kFrameRateParam, &text);
  EXPECT_STREQ(text, "fast");                                  // what the host set, as frei0r asks
  SetText(filter, spumora::frei0r::kFrameRateParam, nullptr);  // ignored
}

TEST(FilterInstance, InitAndDeinitMayComeInAnyNumber) {
  // ffmpeg: once per filter, deinit before the last destruct; MLT: init per filter, no deinit.
  EXPECT_EQ(f0r_init(), 1);
  EXPECT_EQ(f0r_init(), 1);
  f0r_instance_t first = f0r_construct(32, 16);
  f0r_deinit();
  f0r_instance_t second = f0r_construct(32, 16);
  f0r_deinit();
  f0r_deinit();  // one more than the inits
  const Frame input = PatternFrame(32, 16);
  Frame a(input.size()), b(input.size());
  f0r_update(first, 0.0, input.data(), a.data());
  f0r_update2(second, 0.0, input.data(), nullptr, nullptr, b.data());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, ReferenceFrame(input, 32, 16, SettingsAt(0)));
  f0r_destruct(first);
  f0r_destruct(second);
  f0r_destruct(nullptr);
  f0r_update(nullptr, 0.0, input.data(), a.data());
}

}  // namespace
