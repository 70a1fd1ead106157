#include "frei0r/host_clock.h"

#include <dlfcn.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace spumora::frei0r {
namespace {

using bridge::FrameRate;

// The rates the automatic rate chooses among, slowest first. A time on the grid of one rate also
// lies on the grids of its multiples, so the first rate whose grid holds every time seen is the
// slowest rate the times can have been made at.
constexpr FrameRate kCommonRates[] = {
    {24000, 1001}, {24, 1},       {25, 1}, {30000, 1001}, {30, 1},  {48, 1},
    {50, 1},       {60000, 1001}, {60, 1}, {100, 1},      {120, 1},
};
constexpr FrameRate kFirstGuess{25, 1};  // until a time off its grid says otherwise

// Times that arrive off every common grid are kept on a 90 kHz clock (the MPEG clock), one step
// being the first time step the host showed.
constexpr uint32_t kFineTimeScale = 90000;

// Beyond this a time is no time: ffmpeg passes -3.7e20 for frames without a timestamp.
constexpr double kLongestTime = 1e7;  // seconds
constexpr size_t kEvidenceKept = 8;
// A step of 1.5 or more between two frames is no frame rate in seconds (under 0.67 fps); it is
// milliseconds.
constexpr double kSmallestMillisecondStep = 1.5;
constexpr double kGridTolerance = 1e-5;  // frames

bool Present(const char* symbol) { return dlsym(RTLD_DEFAULT, symbol) != nullptr; }

}  // namespace

std::optional<TimeUnit> ParseTimeUnit(std::string_view text) {
  if (text == "auto") return TimeUnit::kAuto;
  if (text == "s") return TimeUnit::kSeconds;
  if (text == "ms") return TimeUnit::kMilliseconds;
  // The unit's length in seconds: Kdenlive keeps a fixed parameter only as a number.
  double seconds = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, seconds);
  if (error != std::errc() || stop != end) return std::nullopt;
  if (seconds == 1.0) return TimeUnit::kSeconds;
  if (seconds == 0.001) return TimeUnit::kMilliseconds;
  return std::nullopt;
}

bool ProcessPassesMilliseconds() {
  return Present("avfilter_version") && !Present("mlt_factory_init") && !Present("gst_init");
}

bool OnGridOf(double seconds, const FrameRate& rate) {
  const double frames = seconds * double(rate.time_scale) / double(rate.frame_step);
  return std::abs(frames - std::round(frames)) <= kGridTolerance;
}

HostClock::HostClock(bool host_passes_ms) : host_passes_ms_(host_passes_ms) {}

bool HostClock::UsesMilliseconds(double host_time, TimeUnit unit) {
  if (unit != TimeUnit::kAuto) return unit == TimeUnit::kMilliseconds;
  if (host_passes_ms_) return true;
  if (!learnt_ms_ && previous_time_ && std::isfinite(host_time)) {
    const double step = host_time - *previous_time_;
    if (step > 0) learnt_ms_ = step >= kSmallestMillisecondStep;
  }
  if (std::isfinite(host_time)) previous_time_ = host_time;
  return learnt_ms_.value_or(false);
}

FrameRate HostClock::LearnRate(std::optional<double> seconds) {
  if (!seconds) return learnt_rate_;
  if (previous_seconds_ && !first_step_ && *seconds > *previous_seconds_)
    first_step_ = *seconds - *previous_seconds_;
  previous_seconds_ = seconds;
  if (OnGridOf(*seconds, learnt_rate_)) return learnt_rate_;
  if (evidence_.size() < kEvidenceKept) evidence_.push_back(*seconds);
  for (const FrameRate& rate : kCommonRates) {
    bool fits = true;
    for (const double t : evidence_) fits = fits && OnGridOf(t, rate);
    if (fits) return learnt_rate_ = rate;
  }
  const double step = first_step_.value_or(1.0 / 25.0);
  learnt_rate_ = {kFineTimeScale,
                  int32_t(std::max<long long>(1, std::llround(step * kFineTimeScale)))};
  return learnt_rate_;
}

EffectTime HostClock::Next(double host_time, const ClockSettings& settings, bool& rebased) {
  const int64_t frame_index = frames_++;
  const bool ms = UsesMilliseconds(host_time, settings.unit);
  if (base_ && base_->ms != ms) {
    // Times read in the wrong unit say nothing about the rate.
    evidence_.clear();
    previous_seconds_.reset();
    first_step_.reset();
    learnt_rate_ = kFirstGuess;
  }
  const double seconds = ms ? host_time / 1000.0 : host_time;
  const bool has_time = std::isfinite(seconds) && std::abs(seconds) <= kLongestTime;
  const FrameRate rate =
      settings.rate ? *settings.rate : LearnRate(has_time ? std::optional(seconds) : std::nullopt);

  EffectTime time{0, rate.time_scale, rate.frame_step};
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  const int64_t kMax = int64_t(std::numeric_limits<int32_t>::max()) - rate.frame_step;
  const int64_t T = has_time ? std::llround(seconds * double(rate.time_scale)) : kMin - 1;
  if (T >= kMin && T <= kMax) {
    time.current_time = int32_t(T);
  } else {
    // No usable time: the frames this instance has seen, counted on from 0.
    time.current_time = int32_t(std::min<int64_t>(frame_index * rate.frame_step, kMax));
  }

  const Base base{ms, rate.time_scale, rate.frame_step};
  rebased = base_ && *base_ != base;
  base_ = base;
  return time;
}

}  // namespace spumora::frei0r
