#include "frei0r/filter_instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "bridge/frame_time.h"
#include "bridge/pixel_rows.h"
#include "frei0r/frei0r_api.h"

namespace spumora::frei0r {
namespace {

// A host's frame: packed RGBA rows, top row first.
bridge::PixelView PackedRgba(const uint32_t* pixels, uint32_t width, uint32_t height) {
  return bridge::PixelView{
      const_cast<uint32_t*>(pixels), ptrdiff_t(width) * 4,   int32_t(width), int32_t(height),
      bridge::SampleType::kU8,       bridge::Channels::kRgba};
}

}  // namespace

FilterInstance::FilterInstance(uint32_t width, uint32_t height, bool host_passes_ms)
    : width_(width),
      height_(height),
      clock_(host_passes_ms),
      host_(std::make_unique<minihost::Host>(LinkedEffect())),
      effect_(*host_) {}

FilterInstance::~FilterInstance() = default;

void FilterInstance::SetParam(int index, const void* value) noexcept {
  if (index < 0 || index >= kParamCount || !value) return;
  std::lock_guard lock(mutex_);
  try {
    if (kFilterParams[index].type == F0R_PARAM_STRING) {
      SetText(index, *static_cast<const char* const*>(value));
    } else {
      values_.positions[index] = *static_cast<const double*>(value);
      host_set_[index] = true;
    }
  } catch (...) {
    // Out of memory for a copy of the text: the value stays as it was.
  }
}

void FilterInstance::GetParam(int index, void* value) noexcept {
  if (index < 0 || index >= kParamCount || !value) return;
  std::lock_guard lock(mutex_);
  if (index == kFrameRateParam) {
    *static_cast<const char**>(value) = values_.frame_rate.c_str();
  } else if (index == kTimeUnitParam) {
    *static_cast<const char**>(value) = values_.time_unit.c_str();
  } else {
    *static_cast<double*>(value) = values_.positions[index];
  }
}

// A text a host sends again with every frame (MLT does) is parsed only when it changes. One that
// means nothing leaves the setting automatic and says so once.
void FilterInstance::SetText(int index, const char* text) {
  if (!text) return;
  std::string& stored = index == kFrameRateParam ? values_.frame_rate : values_.time_unit;
  if (stored == text) return;
  stored = text;
  if (index == kTimeUnitParam) {
    // Kdenlive keeps a fixed parameter only as a number: projects made with its description of
    // before natural_units hold that description's "s" as 0, and their numbers are positions.
    earlier_kdenlive_project_ = stored == "0";
    const std::optional<TimeUnit> unit =
        earlier_kdenlive_project_ ? TimeUnit::kSeconds : ParseTimeUnit(stored);
    if (!unit) {
      std::fprintf(stderr,
                   "spumora: time_unit '%s' is not auto, s, ms, 1 (seconds) or 0.001 "
                   "(milliseconds); using auto\n",
                   text);
    }
    clock_settings_.unit = unit.value_or(TimeUnit::kAuto);
    return;
  }
  clock_settings_.rate.reset();
  if (stored == kAutoText) return;
  try {
    clock_settings_.rate = bridge::ParseFrameRate(stored);
  } catch (const bridge::FrameRateError&) {
    std::fprintf(stderr,
                 "spumora: frame_rate '%s' is not a frame rate; give auto, a whole number (25), a "
                 "fraction (30000/1001) or 23.976, 29.97 or 59.94; using auto\n",
                 text);
  }
}

void FilterInstance::Update(double host_time, const uint32_t* in, uint32_t* out) noexcept {
  if (!in || !out) return;
  std::lock_guard lock(mutex_);
  bool rendered = false;
  try {
    rendered = Render(host_time, in, out);
  } catch (const std::bad_alloc&) {
    Fail("out of memory", host_time);
  } catch (const std::exception& e) {
    Fail(e.what(), host_time);
  } catch (...) {
    Fail("an unknown failure", host_time);
  }
  last_frame_rendered_ = rendered;
  if (!rendered && in != out) std::memcpy(out, in, size_t(width_) * height_ * 4);
}

bool FilterInstance::Render(double host_time, const uint32_t* in, uint32_t* out) {
  bool rebased = false;
  last_time_ = clock_.Next(host_time, clock_settings_, rebased);
  if (width_ == 0 || height_ == 0) return true;  // nothing to draw, nothing to copy
  if (width_ > uint32_t(INT32_MAX) || height_ > uint32_t(INT32_MAX)) {
    Fail("the frame is larger than the effect's worlds can be", host_time);
    return false;
  }
  if (!ReadyToRender(rebased, host_time)) return false;
  for (int i = 0; i < kParamCount; ++i) {
    const FilterParam& param = kFilterParams[i];
    if (param.control == 0) continue;
    ReportOutOfRange(i);
    effect_.SetParam(param.control, minihost::ParamValue::Constant(
                                        ControlValue(param, values_.positions[i], UnitsOf(i))));
  }
  ReportOutOfRange(kShutterParam);
  // The host's frame is sampled where it lies (its RGBA is the world's channels in another
  // order); rows too far apart for a world's rowbytes are copied.
  const bridge::PixelView frame_in = PackedRgba(in, width_, height_);
  const bool shown = bridge::WorldCanShow(frame_in);
  const minihost::World shown_input = shown ? bridge::ShowingWorld(frame_in) : minihost::World();
  if (!shown) {
    if (input_.empty())
      input_ = minihost::World(minihost::Depth::k8, int32_t(width_), int32_t(height_));
    bridge::CopyIntoWorld(frame_in, input_);
  }
  // The filter never catches up, so the frame number only names the frame in a message.
  const int32_t frame = last_time_.current_time / last_time_.frame_step;
  if (const bridge::EffectAnswer answer =
          effect_.Render(frame, shown ? shown_input : input_, SettingsAt(last_time_), output_);
      !answer.ok()) {
    restart_ = true;
    Fail(bridge::AnswerText(answer).c_str(), host_time);
    return false;
  }
  if (output_.world.width() != int32_t(width_) || output_.world.height() != int32_t(height_)) {
    Fail("the effect's output is not the frame's size", host_time);
    return false;
  }
  bridge::CopyFromWorld(output_.world, 0, 0, PackedRgba(out, width_, height_));
  return true;
}

// A clock that started again (a seek back, another clip) or a failed frame starts the pass again
// on a fresh cache; an instance whose set-up failed (no memory for its cache) is let go, so the
// next frame tries again.
bool FilterInstance::ReadyToRender(bool rebased, double host_time) {
  const bridge::EffectAnswer answer = rebased || restart_ ? effect_.Restart() : effect_.SetUp();
  restart_ = !answer.ok();
  if (answer.ok()) return true;
  Fail(bridge::AnswerText(answer).c_str(), host_time);
  return false;
}

// A number the host never set is its default position, whatever the units.
Units FilterInstance::UnitsOf(int index) const {
  const bool natural = IsTrue(values_.positions[kNaturalUnitsParam]) &&
                       !earlier_kdenlive_project_ && host_set_[index];
  return natural ? Units::kNatural : Units::kPositions;
}

// ffmpeg and MLT pass any number on (`frei0r=spumora:150`); the filter clamps it, and says so
// once per parameter and instance, since MLT sends every value again with every frame.
void FilterInstance::ReportOutOfRange(int index) noexcept {
  const FilterParam& param = kFilterParams[index];
  const double v = values_.positions[index];
  const Units units = UnitsOf(index);
  if (range_reported_[index] || InRange(param, v, units)) return;
  range_reported_[index] = true;
  const char* const later = "later values of this parameter out of range are not reported";
  if (std::isnan(v)) {
    std::fprintf(stderr, "spumora: %s is not a number; using its default, %g (%s)\n", param.name,
                 param.natural_default, later);
  } else if (units == Units::kNatural) {
    std::fprintf(stderr, "spumora: %s %g is not between %g and %g; using %g (%s)\n", param.name, v,
                 param.min, param.max, std::clamp(v, param.min, param.max), later);
  } else {
    const double position = std::clamp(v, 0.0, 1.0);
    std::fprintf(stderr,
                 "spumora: %s %g is not between 0 and 1, which span %g to %g; using %g, that is "
                 "%g (natural_units takes the control's own values; %s)\n",
                 param.name, v, param.min, param.max, position,
                 param.min + position * (param.max - param.min), later);
  }
}

minihost::RenderSettings FilterInstance::SettingsAt(const EffectTime& time) const {
  minihost::RenderSettings settings;
  settings.current_time = time.current_time;
  settings.time_scale = time.time_scale;
  settings.time_step = settings.local_time_step = time.frame_step;
  settings.shutter_angle = ShutterOfParam(values_.positions[kShutterParam], UnitsOf(kShutterParam));
  settings.high_quality = IsTrue(values_.positions[kQualityParam]);
  settings.depth = minihost::Depth::k8;
  return settings;
}

// A host has nowhere to show a frame's failure; standard error tells the user once per instance.
void FilterInstance::Fail(const char* why, double host_time) noexcept {
  try {
    last_failure_ = why;
  } catch (...) {
    last_failure_.clear();
  }
  if (failure_reported_) return;
  failure_reported_ = true;
  std::fprintf(stderr,
               "spumora: the frame at host time %g is passed through unchanged: %s (later failures "
               "of this instance are not reported)\n",
               host_time, why);
}

}  // namespace spumora::frei0r
