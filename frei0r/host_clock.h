// The hosts' frame times as the effect's integer time. A frei0r host passes each frame's time as a
// double (milliseconds in ffmpeg, seconds in MLT and GStreamer) and never its frame rate. The
// effect counts time in units of 1 / time_scale seconds, one frame lasting frame_step units, and
// takes a frame as the successor of the one before only when its time is exactly one step later.
// The clock puts every time on the grid of a frame rate (T = round(seconds x time_scale), the
// step the rate's denominator), so sequential frames stay exact successors in every host; the
// rate is the one given, or else learnt from the times themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "bridge/frame_time.h"

namespace spumora::frei0r {

enum class TimeUnit { kAuto, kSeconds, kMilliseconds };

// "auto", "s" or "ms", or the unit's length in seconds ("1" or "0.001"); none for anything else.
std::optional<TimeUnit> ParseTimeUnit(std::string_view text);

// Whether this process is ffmpeg, the one host that passes milliseconds: libavfilter is present
// and neither MLT nor GStreamer is (both can load libavfilter themselves).
bool ProcessPassesMilliseconds();

struct ClockSettings {
  TimeUnit unit = TimeUnit::kAuto;
  std::optional<bridge::FrameRate> rate;  // none: learnt from the times
};

struct EffectTime {
  int32_t current_time = 0;
  uint32_t time_scale = 25;
  int32_t frame_step = 1;
};

class HostClock {
 public:
  // `host_passes_ms`: what the automatic unit starts from (ProcessPassesMilliseconds()).
  explicit HostClock(bool host_passes_ms);

  // The effect time of the next frame the host sends. `rebased` is set when the unit or the rate
  // changed since the frame before, so that times cached under the old ones no longer compare.
  EffectTime Next(double host_time, const ClockSettings& settings, bool& rebased);

 private:
  bool UsesMilliseconds(double host_time, TimeUnit unit);
  bridge::FrameRate LearnRate(std::optional<double> seconds);

  bool host_passes_ms_;
  std::optional<double> previous_time_;
  std::optional<bool> learnt_ms_;     // the automatic unit once a time step has shown it
  std::vector<double> evidence_;      // times (s) that did not lie on the rate assumed before them
  std::optional<double> first_step_;  // the first positive step between times, in seconds
  std::optional<double> previous_seconds_;
  int64_t frames_ = 0;
  struct Base {
    bool ms;
    uint32_t time_scale;
    int32_t frame_step;
    bool operator==(const Base&) const = default;
  };
  std::optional<Base> base_;
  bridge::FrameRate learnt_rate_{25, 1};
};

// Whether a time lies on a whole frame of the rate, within what the hosts' rounding of their times
// leaves (GStreamer truncates to nanoseconds).
bool OnGridOf(double seconds, const bridge::FrameRate& rate);

}  // namespace spumora::frei0r
