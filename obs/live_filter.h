// One OBS filter's effect, apart from OBS: its settings, its clock and one effect instance
// (bridge::EffectDriver) that renders the output's frames in order. The controls OBS changes live
// are held as the history a host's keyframes would give (the old value up to the frame before the
// change, the new one from it), so that frames OBS skipped, caught up through or integrated from
// time 0, give the sums of the in-order pass, and a change of Bubble Speed continues from where
// the bubbles are.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/effect_driver.h"
#include "bridge/frame_time.h"
#include "bridge/pixel_rows.h"
#include "minihost/host.h"
#include "minihost/world.h"
#include "obs/output_clock.h"

namespace spumora::obs {

enum class Layering { kOverSource, kBubblesOnly };

struct FilterSettings {
  std::vector<double> controls;  // by control index - 1, in the controls' own units
  double shutter_degrees = 0.0;
  bool draft_when_behind = true;
  Layering layering = Layering::kOverSource;
};

// The registered controls at their defaults, no shutter, draft when behind, over the source.
FilterSettings DefaultSettings();

struct FrameReport {
  bool rendered = false;  // false: the picture is passed through unchanged
  int64_t frame = 0;
  bool draft = false;
  std::string failure;  // why it was not rendered
};

class LiveFilter {
 public:
  LiveFilter();
  ~LiveFilter();
  LiveFilter(const LiveFilter&) = delete;
  LiveFilter& operator=(const LiveFilter&) = delete;

  // From OBS's settings thread; takes effect at the next frame.
  void Update(const FilterSettings& settings);
  // OBS's video_tick.
  void Tick(double seconds);

  // Renders the output's next frame over `picture` (RGBA, 8 bits) into `target` (RGBA, 8 bits,
  // the same size). `frame_seconds`: how long the output's frame lasts, against which
  // the render is timed for the draft look. A failure copies the picture and says why. No throw.
  FrameReport Render(const bridge::PixelView& picture, const bridge::FrameRate& rate,
                     double frame_seconds, const bridge::PixelView& target) noexcept;

 private:
  FrameReport RenderFrame(const bridge::PixelView& picture, const bridge::FrameRate& rate,
                          const bridge::PixelView& target);
  bool EnsureInstance(const bridge::FrameRate& rate, std::string& failure);
  // Sets the controls for `frame`; returns whether an integrated one has varied in this pass.
  bool ApplyControls(int64_t frame, const FilterSettings& settings);

  std::mutex settings_mutex_;
  FilterSettings wanted_;  // under settings_mutex_
  OutputClock clock_;      // under settings_mutex_

  // The graphics thread's alone.
  std::unique_ptr<minihost::Host> host_;
  bridge::EffectDriver driver_;
  bool driven_ = false;  // the driver's pass is on rate_'s grid
  bridge::FrameRate rate_{};
  std::vector<std::vector<minihost::ParamValue::Key>> history_;  // integrated controls' keys
  minihost::World input_;
  minihost::RenderOutput output_;
  bool behind_ = false;
  bool failure_reported_ = false;
};

}  // namespace spumora::obs
