// What the Python module's Effect renders with: the linked effect on a stand-in host of its own,
// with one set of controls and a frame rate, and a pool of effect instances, each standing
// somewhere in the in-order pass from frame 0. A render takes the free instance standing nearest
// below its frame (or makes one), catches it up, renders and gives it back; so frames in any
// order, on any number of threads at once, have the pixels of one in-order pass.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/frame_time.h"
#include "bridge/pixel_rows.h"
#include "imageio/composite_background.h"
#include "minihost/host.h"

namespace spumora::python {

// A control's keys in its own units (choices by number from 1), in increasing frame order.
struct ControlKeys {
  int32_t index = 0;  // the parameter index, 1 onwards
  std::vector<minihost::ParamValue::Key> keys;
};

struct EffectSettings {
  bridge::FrameRate rate;
  std::vector<ControlKeys> controls;  // the others keep their defaults
  double shutter_degrees = 0.0;
};

enum class BackgroundKind { kTransparent, kInput, kColour };

struct Background {
  BackgroundKind kind = BackgroundKind::kTransparent;
  imageio::Rgb8 colour;
};

// The effect refused a frame (or its set-up): its answer, in words.
struct EffectError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class EffectCore {
 public:
  // Raises EffectError when the effect refuses its set-up, std::out_of_range for a control index
  // it did not register.
  explicit EffectCore(EffectSettings settings);
  ~EffectCore();
  EffectCore(const EffectCore&) = delete;
  EffectCore& operator=(const EffectCore&) = delete;

  // Renders frame `frame` of `image` (RGBA or RGB) into `out` (RGBA or RGB, the image's size and
  // sample type), laid over `background`. `out` may be `image` itself. Safe from several threads
  // at once. Raises std::invalid_argument for views that do not fit, EffectError for the
  // effect's refusal; the frame's pixels depend only on the frame and the settings.
  void Render(int32_t frame, const bridge::PixelView& image, const bridge::PixelView& out,
              const Background& background);

  const bridge::FrameRate& rate() const { return settings_.rate; }
  // The effect instances made so far (each render in flight holds one).
  size_t instances() const;

 private:
  struct Slot;
  std::unique_ptr<Slot> Take(int32_t frame);
  void Give(std::unique_ptr<Slot> slot);
  void RenderOn(Slot& slot, int32_t frame, const bridge::PixelView& image,
                const bridge::PixelView& out, const Background& background);

  const EffectSettings settings_;
  bool integrated_controls_vary_ = true;
  minihost::RenderSettings render_settings_;
  std::unique_ptr<minihost::Host> host_;
  mutable std::mutex pool_mutex_;
  std::vector<std::unique_ptr<Slot>> free_;
  size_t made_ = 0;
};

}  // namespace spumora::python
