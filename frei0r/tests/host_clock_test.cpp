// The hosts' frame times as the effect's integer time: each host's own way of writing the times of
// a 25 and a 29.97 fps stream gives every frame the exact successor of the frame before (the
// effect's incremental path), and the rate and unit are learnt from the times where not given.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frei0r/host_clock.h"

namespace {

using spumora::bridge::FrameRate;
using spumora::frei0r::ClockSettings;
using spumora::frei0r::EffectTime;
using spumora::frei0r::HostClock;
using spumora::frei0r::TimeUnit;

// How each host writes the time of frame n of a stream at num/den frames per second.
double FfmpegTime(int64_t n, FrameRate rate) {  // pts x time base x 1000: milliseconds
  return double(n) * (double(rate.frame_step) / double(rate.time_scale)) * 1000.0;
}
double MltTime(int64_t n, FrameRate rate) {  // position / fps: seconds
  return double(n) / (double(rate.time_scale) / double(rate.frame_step));
}
double GstreamerTime(int64_t n, FrameRate rate) {  // nanosecond timestamps / GST_SECOND
  const int64_t ns = n * int64_t(rate.frame_step) * 1000000000 / int64_t(rate.time_scale);
  return double(ns) / 1e9;
}

struct HostCase {
  const char* host;
  std::function<double(int64_t, FrameRate)> time;
  bool host_passes_ms;
};

std::vector<EffectTime> TimesOf(HostClock& clock, const std::vector<double>& times,
                                const ClockSettings& settings = {}) {
  std::vector<EffectTime> out;
  for (const double t : times) {
    bool rebased = false;
    out.push_back(clock.Next(t, settings, rebased));
  }
  return out;
}

TEST(HostClock, EveryHostsSequentialFramesAreExactSuccessorsAt25And2997) {
  const HostCase hosts[] = {
      {"ffmpeg", FfmpegTime, true},
      {"melt", MltTime, false},
      {"gst-launch-1.0", GstreamerTime, false},
  };
  const FrameRate rates[] = {{25, 1}, {30000, 1001}};
  for (const HostCase& host : hosts) {
    for (const FrameRate rate : rates) {
      for (const bool given : {false, true}) {
        SCOPED_TRACE(std::string(host.host) + " at " + std::to_string(rate.time_scale) + "/" +
                     std::to_string(rate.frame_step) + (given ? ", rate given" : ", rate learnt"));
        HostClock clock(host.host_passes_ms);
        ClockSettings settings;
        if (given) settings.rate = rate;
        std::vector<double> times;
        for (int64_t n = 0; n < 3000; ++n) times.push_back(host.time(n, rate));
        const std::vector<EffectTime> effect = TimesOf(clock, times, settings);
        // The first frame is at 0 on any grid; from the second on the rate is the stream's.
        for (size_t n = 1; n < effect.size(); ++n) {
          ASSERT_EQ(effect[n].time_scale, rate.time_scale) << "frame " << n;
          ASSERT_EQ(effect[n].frame_step, rate.frame_step) << "frame " << n;
          ASSERT_EQ(effect[n].current_time, int64_t(n) * rate.frame_step) << "frame " << n;
        }
      }
    }
  }
}

TEST(HostClock, LearnsTheSlowestCommonRateWhoseGridHoldsEveryTime) {
  struct Case {
    double fps_num, fps_den;
    int64_t first, stride;  // frames first, first + stride, ...
    FrameRate expected;
  };
  const Case cases[] = {
      {25, 1, 0, 1, {25, 1}},
      {24, 1, 0, 1, {24, 1}},
      {24000, 1001, 0, 1, {24000, 1001}},
      {30, 1, 0, 1, {30, 1}},
      {50, 1, 0, 1, {50, 1}},
      {60000, 1001, 0, 1, {60000, 1001}},
      {25, 1, 15, 1, {25, 1}},              // a render started later (-ss with -copyts)
      {30000, 1001, 18, 1, {30000, 1001}},  // from its first frame on
      {25, 1, 1, 4, {25, 1}},               // one of MLT's four workers
      {30000, 1001, 2, 4, {30000, 1001}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fps_num) + "/" + std::to_string(c.fps_den) + " from frame " +
                 std::to_string(c.first));
    HostClock clock(false);
    std::vector<double> times;
    for (int64_t k = 0; k < 10; ++k)
      times.push_back(double(c.first + k * c.stride) * c.fps_den / c.fps_num);
    const std::vector<EffectTime> effect = TimesOf(clock, times);
    // Time 0 lies on every grid: the first guess stands until the second frame.
    for (size_t k = c.first == 0 ? 1 : 0; k < effect.size(); ++k) {
      EXPECT_EQ(effect[k].time_scale, c.expected.time_scale);
      EXPECT_EQ(effect[k].frame_step, c.expected.frame_step);
      EXPECT_EQ(effect[k].current_time, (c.first + int64_t(k) * c.stride) * c.expected.frame_step);
    }
  }
}

TEST(HostClock, TimesOffEveryCommonGridKeepTheirSpacingOnA90kHzClock) {
  HostClock clock(false);
  const std::vector<EffectTime> effect = TimesOf(clock, {0.0, 1.0 / 7, 2.0 / 7, 3.0 / 7});
  EXPECT_EQ(effect[1].time_scale, 90000u);
  EXPECT_EQ(effect[1].frame_step, 12857);
  EXPECT_EQ(effect[2].current_time, effect[1].current_time + 12857);
  EXPECT_EQ(effect[3].current_time, effect[2].current_time + 12857);
}

TEST(HostClock, RebasesWhenTheRateOrUnitItAssumedChanges) {
  HostClock clock(false);
  bool rebased = true;
  clock.Next(0.0, {}, rebased);
  EXPECT_FALSE(rebased);
  clock.Next(0.04, {}, rebased);  // 25 fps, the first guess
  EXPECT_FALSE(rebased);
  clock.Next(0.08, {}, rebased);
  EXPECT_FALSE(rebased);

  HostClock at24(false);
  at24.Next(0.0, {}, rebased);
  at24.Next(1.0 / 24, {}, rebased);
  EXPECT_TRUE(rebased) << "25 fps assumed for frame 0 became 24";
  at24.Next(2.0 / 24, {}, rebased);
  EXPECT_FALSE(rebased);

  ClockSettings settings;
  settings.rate = FrameRate{30, 1};
  at24.Next(3.0 / 24, settings, rebased);
  EXPECT_TRUE(rebased) << "a rate the user set";
}

TEST(HostClock, TheUnitIsGivenDetectedOrLearntFromTheFirstStep) {
  struct Case {
    const char* name;
    bool host_passes_ms;
    TimeUnit unit;
    std::vector<double> times;
    std::vector<int32_t> expected;  // at 25 fps
  };
  const Case cases[] = {
      {"ffmpeg, detected", true, TimeUnit::kAuto, {0, 40, 80}, {0, 1, 2}},
      {"ms, learnt from a 40 ms step", false, TimeUnit::kAuto, {0, 40, 80, 120}, {0, 1, 2, 3}},
      {"ms, given", false, TimeUnit::kMilliseconds, {600, 640}, {15, 16}},
      {"s, given in ffmpeg", true, TimeUnit::kSeconds, {0.6, 0.64}, {15, 16}},
      {"s, the default", false, TimeUnit::kAuto, {2.0, 2.04, 2.08}, {50, 51, 52}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostClock clock(c.host_passes_ms);
    ClockSettings settings;
    settings.unit = c.unit;
    const std::vector<EffectTime> effect = TimesOf(clock, c.times, settings);
    for (size_t k = 1; k < effect.size(); ++k) EXPECT_EQ(effect[k].current_time, c.expected[k]);
  }
}

TEST(HostClock, FramesWithoutAUsableTimeAreCountedFromZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // ffmpeg's time of a frame without a timestamp; a time beyond the host's 32-bit times at 25 fps.
  for (const double t : {-3.689e20, nan, inf, 1e8, 9e7}) {
    SCOPED_TRACE(t);
    HostClock clock(false);
    const std::vector<EffectTime> effect = TimesOf(clock, {t, t, t});
    EXPECT_EQ(effect[0].current_time, 0);
    EXPECT_EQ(effect[1].current_time, 1);
    EXPECT_EQ(effect[2].current_time, 2);
  }
}

TEST(HostClock, RepeatsAndJumpsKeepTheirTimes) {
  HostClock clock(false);
  // MLT repeats the last frame at the end of a stream and scrubs back and forth.
  const std::vector<EffectTime> effect =
      TimesOf(clock, {0, 0.04, 0.08, 0.08, 0.08, 2.0, 0.4, -0.2});
  const std::vector<int32_t> expected = {0, 1, 2, 2, 2, 50, 10, -5};
  for (size_t k = 0; k < effect.size(); ++k) EXPECT_EQ(effect[k].current_time, expected[k]);
}

TEST(HostClock, TimeUnitTexts) {
  EXPECT_EQ(spumora::frei0r::ParseTimeUnit("auto"), TimeUnit::kAuto);
  EXPECT_EQ(spumora::frei0r::ParseTimeUnit("s"), TimeUnit::kSeconds);
  EXPECT_EQ(spumora::frei0r::ParseTimeUnit("ms"), TimeUnit::kMilliseconds);
  // The unit's length in seconds, as Kdenlive keeps a fixed parameter.
  EXPECT_EQ(spumora::frei0r::ParseTimeUnit("1"), TimeUnit::kSeconds);
  EXPECT_EQ(spumora::frei0r::ParseTimeUnit("0.001"), TimeUnit::kMilliseconds);
  EXPECT_EQ(spumora::frei0r::ParseTimeUnit("1e-3"), TimeUnit::kMilliseconds);
  EXPECT_EQ(spumora::frei0r::ParseTimeUnit("sec"), std::nullopt);
  EXPECT_EQ(spumora::frei0r::ParseTimeUnit(""), std::nullopt);
  EXPECT_EQ(spumora::frei0r::ParseTimeUnit("2"), std::nullopt);
  EXPECT_EQ(spumora::frei0r::ParseTimeUnit("1s"), std::nullopt);
}

}  // namespace
