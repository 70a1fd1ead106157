// One OBS filter's effect, apart from OBS: its settings, its clock and one effect instance
// (bridge::EffectDriver) that renders the output's frames in order. The controls OBS changes live
// are held as the history a host's keyframes would give (the old value up to the frame before the
// change, the new one from it), so that frames OBS skipped, caught up through or integrated from
// time 0, give the sums of the in-order pass, and a change of Bubble Speed continues from where
// the bubbles are.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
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

// What one output frame is rendered with, fixed when OBS draws it (the graphics thread) and
// rendered later on the filter's own thread: its number on the output's grid, the output's rate,
// the settings then and whether it renders the draft look.
struct FrameOrder {
  int64_t frame = 0;
  bridge::FrameRate rate{};
  FilterSettings settings;
  bool draft = false;
  // By control index - 1: the integrated controls' keys up to this frame (see LiveFilter).
  std::vector<std::vector<minihost::ParamValue::Key>> history;
};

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
  // The output frame OBS draws now at `rate` and the settings now (a new rate starts its grid
  // from frame 0). Any thread.
  FrameOrder Order(const bridge::FrameRate& rate);

  // Renders `order` over `picture` (RGBA, 8 bits) into `target` (RGBA, 8 bits, the same size),
  // orders in the order Order gave them (some may be left out). One thread at a time. A failure
  // copies the picture and says why. No throw.
  FrameReport Render(const bridge::PixelView& picture, const FrameOrder& order,
                     const bridge::PixelView& target) noexcept;

 private:
  FrameReport RenderFrame(const bridge::PixelView& picture, const FrameOrder& order,
                          const bridge::PixelView& target);
  void LayOverAndCopyOut(bool over, const bridge::PixelView& target, int32_t bands);
  bool EnsureInstance(const bridge::FrameRate& rate, std::string& failure);
  // Sets the controls for `frame`; returns whether an integrated one has varied in this pass.
  bool ApplyControls(const FrameOrder& order);

  std::mutex settings_mutex_;
  FilterSettings wanted_;                        // under settings_mutex_
  OutputClock clock_;                            // under settings_mutex_
  std::optional<bridge::FrameRate> clock_rate_;  // under settings_mutex_: the grid clock_ counts
  // Under settings_mutex_: by control index - 1, the keys of the integrated ones on clock_'s grid.
  std::vector<std::vector<minihost::ParamValue::Key>> history_;

  // The rendering thread's alone.
  std::unique_ptr<minihost::Host> host_;
  bridge::EffectDriver driver_;
  bool driven_ = false;  // the driver's pass is on rate_'s grid
  bridge::FrameRate rate_{};
  minihost::World input_;
  minihost::RenderOutput output_;
  bool failure_reported_ = false;
};

}  // namespace spumora::obs
