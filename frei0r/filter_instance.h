// One instance of the frei0r filter: one effect instance, with its own sequence cache, on a
// stand-in host of its own, so that instances share nothing and hosts may run them on several
// threads at once. Each frame is copied from the host's packed RGBA rows into an 8-bit world,
// rendered through the effect's smart-render pair at the effect time the clock gives, and copied
// back; a frame that cannot be rendered leaves the host the input unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/effect_driver.h"
#include "bridge/linked_effect.h"
#include "frei0r/filter_params.h"
#include "frei0r/host_clock.h"
#include "minihost/host.h"
#include "minihost/world.h"

namespace spumora::frei0r {

// The effect linked into the filter, as the stand-in host's module.
using bridge::LinkedEffect;

class FilterInstance {
 public:
  // `host_passes_ms`: whether the automatic time unit starts from milliseconds.
  FilterInstance(uint32_t width, uint32_t height, bool host_passes_ms);
  ~FilterInstance();
  FilterInstance(const FilterInstance&) = delete;
  FilterInstance& operator=(const FilterInstance&) = delete;

  // frei0r's calls, with its value pointers (double for doubles and booleans, char** for texts).
  // None throws; an index out of range is ignored.
  void SetParam(int index, const void* value) noexcept;
  void GetParam(int index, void* value) noexcept;
  // Renders `in` into `out`, both width x height packed RGBA; any failure copies `in` to `out`.
  void Update(double host_time, const uint32_t* in, uint32_t* out) noexcept;

  // For tests: the instance's stand-in host (its faults and counts) and the last frame's fate.
  minihost::Host& host() { return *host_; }
  bool last_frame_rendered() const { return last_frame_rendered_; }
  const std::string& last_failure() const { return last_failure_; }
  EffectTime last_time() const { return last_time_; }

 private:
  bool Render(double host_time, const uint32_t* in, uint32_t* out);
  bool ReadyToRender(bool rebased, double host_time);
  Units UnitsOf(int index) const;
  void ReportOutOfRange(int index) noexcept;
  minihost::RenderSettings SettingsAt(const EffectTime& time) const;
  void SetText(int index, const char* text);
  void Fail(const char* why, double host_time) noexcept;

  const uint32_t width_;
  const uint32_t height_;
  std::mutex mutex_;  // MLT's slice threads call one instance from several threads at once
  ParamValues values_ = DefaultValues();
  std::array<bool, kParamCount> host_set_{};  // the numbers a host has set
  ClockSettings clock_settings_;
  HostClock clock_;
  std::unique_ptr<minihost::Host> host_;
  bridge::EffectDriver effect_;  // set up at the first frame, again after a failure
  bool restart_ = false;         // the last frame failed: its sums are not the pass's
  minihost::World input_;
  minihost::RenderOutput output_;
  bool last_frame_rendered_ = false;
  std::string last_failure_;
  EffectTime last_time_;
  bool failure_reported_ = false;
  bool earlier_kdenlive_project_ = false;           // time_unit 0: see SetText
  std::array<bool, kParamCount> range_reported_{};  // each parameter's clamping is told once
};

}  // namespace spumora::frei0r
