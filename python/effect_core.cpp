/*
 * Renders single frames of the linked effect into caller-supplied pixel views, drawing on a pool
 * of effect instances that share one host. A render takes a slot from the pool, lets its driver
 * catch up to the wanted frame, copies the image in, renders, lays the result over the chosen
 * background and copies it out as RGBA or RGB. The slot goes back only after success, so a failure
 * discards the instance. The pool mutex guards the free list and the count, not the rendering, so
 * concurrent calls work on separate slots.
 */
#include "python/effect_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bridge/controls.h"
#include "bridge/effect_driver.h"
#include "bridge/linked_effect.h"

namespace spumora::python {
namespace {

// Compares each value with the first, exactly and ignoring key times, so no keys or a single key
// gives false.
bool Varies(const std::vector<minihost::ParamValue::Key>& keys) {
  for (const minihost::ParamValue::Key& key : keys) {
    if (key.value != keys.front().value) return true;
  }
  return false;
}

// True unless every control the effect integrates stays constant.
bool IntegratedControlsVary(const std::vector<ControlKeys>& controls) {
  for (const bridge::ControlSpec& linked : bridge::LinkedControls()) {
    if (!linked.integrated) continue;
    // An integrated control that the settings leave out finds no match here and counts as
    // constant.
    for (const ControlKeys& control : controls) {
      if (control.index == linked.index && Varies(control.keys)) return true;
    }
  }
  return false;
}

bool SameSize(const bridge::PixelView& a, const bridge::PixelView& b) {
  return a.width == b.width && a.height == b.height && a.sample == b.sample;
}

// An RGBA view of `pixels`, packed rows.
bridge::PixelView PackedRgba(std::vector<uint8_t>& pixels, const bridge::PixelView& like) {
  // The view points into the vector, so it holds only until the vector is next resized or
  // destroyed.
  const size_t row = size_t(like.width) * 4 * bridge::BytesPerSample(like.sample);
  pixels.resize(row * size_t(like.height));
  return bridge::PixelView{pixels.data(), ptrdiff_t(row), like.width,
                           like.height,   like.sample,    bridge::Channels::kRgba};
}

// The RGB of `rgba` into the RGB view `out`, alpha dropped.
void DropAlpha(const bridge::PixelView& rgba, const bridge::PixelView& out) {
  const size_t sample = bridge::BytesPerSample(out.sample);
  for (int32_t y = 0; y < out.height; ++y) {
    const auto* from = static_cast<const uint8_t*>(rgba.top_row) + y * rgba.row_bytes;
    auto* to = static_cast<uint8_t*>(out.top_row) + y * out.row_bytes;
    // With two-byte samples the source steps 8 bytes a pixel and the target 6.
    for (int32_t x = 0; x < out.width; ++x, from += 4 * sample, to += 3 * sample)
      std::memcpy(to, from, 3 * sample);
  }
}

}  // namespace

// One pooled instance with its buffers, used by one render at a time. The buffers stay with it so
// that later frames can reuse them.
struct EffectCore::Slot {
  explicit Slot(minihost::Host& host) : driver(host) {}
  bridge::EffectDriver driver;
  minihost::World input;
  minihost::RenderOutput out;
  std::vector<uint8_t> rgba;  // an RGB result's pixels before the alpha is dropped
};

// The initialisers read settings_ after the argument has been moved from, so settings_ must be
// declared before integrated_controls_vary_ in the class.
EffectCore::EffectCore(EffectSettings settings)
    : settings_(std::move(settings)),
      integrated_controls_vary_(IntegratedControlsVary(settings_.controls)),
      host_(std::make_unique<minihost::Host>(bridge::LinkedEffect())) {
  render_settings_.time_scale = settings_.rate.time_scale;
  render_settings_.time_step = render_settings_.local_time_step = settings_.rate.frame_step;
  render_settings_.shutter_angle = bridge::ShutterAngle(settings_.shutter_degrees);
  // The first instance is made now, so that a refused set-up or control shows at once.
  Give(Take(0));
}

// Defined here because destroying the pooled slots needs the complete Slot type.
EffectCore::~EffectCore() = default;

// Counts instances whose set-up and controls succeeded; one discarded after a failed render is not
// subtracted.
size_t EffectCore::instances() const {
  std::lock_guard lock(pool_mutex_);
  return made_;
}

std::unique_ptr<EffectCore::Slot> EffectCore::Take(int32_t frame) {
  {
    std::lock_guard lock(pool_mutex_);
    if (!free_.empty()) {
      // The one standing nearest below the frame; else the one standing furthest on, which
      // starts the pass again.
      const auto rank = [frame](const std::unique_ptr<Slot>& slot) {
        // For frame 10, slots standing at 4, 9 and 15 rank 4, 9 and -2147483663, so the one at 9
        // is taken. The last rank does not fit 32 bits, hence int64_t.
        const int32_t next = slot->driver.position().next_frame;
        return next <= frame ? int64_t{next} : int64_t{INT32_MIN} - next;
      };
      auto best = std::max_element(free_.begin(), free_.end(),
                                   [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
      std::unique_ptr<Slot> slot = std::move(*best);
      free_.erase(best);
      return slot;
    }
  }
  // Made outside the lock, so a slow set-up does not hold up other threads' use of the pool.
  auto slot = std::make_unique<Slot>(*host_);
  if (const bridge::EffectAnswer answer = slot->driver.SetUp(); !answer.ok())
    throw EffectError(bridge::AnswerText(answer));
  const std::vector<bridge::ControlSpec>& linked_controls = bridge::LinkedControls();
  for (const ControlKeys& control : settings_.controls) {
    // Control indices count from 1: index 1 reads element 0, and index 0 wraps to a huge position
    // that at() rejects by throwing.
    const bridge::ControlSpec& linked = linked_controls.at(size_t(control.index - 1));
    slot->driver.SetParam(control.index, bridge::ValueOfKeys(linked.kind, control.keys));
  }
  std::lock_guard lock(pool_mutex_);
  ++made_;
  return slot;
}

void EffectCore::Give(std::unique_ptr<Slot> slot) {
  std::lock_guard lock(pool_mutex_);
  free_.push_back(std::move(slot));
}

void EffectCore::Render(int32_t frame, const bridge::PixelView& image, const bridge::PixelView& out,
                        const Background& background) {
  // Checked before Take, because a throw once a slot is taken would cost a pooled instance.
  if (!SameSize(image, out) || image.channels == bridge::Channels::kAlpha ||
      out.channels == bridge::Channels::kAlpha) {
    throw std::invalid_argument("the output is not the image's size and sample type");
  }
  std::unique_ptr<Slot> slot = Take(frame);
  // A driver that failed part-way holds sums of no pass: it is not given back.
  RenderOn(*slot, frame, image, out, background);
  Give(std::move(slot));
}

void EffectCore::RenderOn(Slot& slot, int32_t frame, const bridge::PixelView& image,
                          const bridge::PixelView& out, const Background& background) {
  // A copy for this call, since concurrent renders share render_settings_.
  minihost::RenderSettings settings = render_settings_;
  settings.depth = bridge::DepthOf(image.sample);
  const std::optional<int32_t> time = bridge::EffectTimeOf(frame, settings_.rate);
  if (!time) throw std::invalid_argument("the frame's time does not fit the effect's times");
  settings.current_time = *time;
  // Has to precede Render, as a pooled instance may stand at some other frame.
  const bridge::EffectAnswer caught_up =
      slot.driver.CatchUpTo(frame, settings, integrated_controls_vary_);
  if (!caught_up.ok()) {
    throw EffectError(bridge::AnswerText(caught_up) +
                      " (a frame catch-up renders on the way to "
                      "frame " +
                      std::to_string(frame) + ")");
  }
  // The input world is kept between frames and rebuilt only when the size or depth changes.
  if (slot.input.empty() || slot.input.width() != image.width ||
      slot.input.height() != image.height || slot.input.depth() != settings.depth) {
    slot.input = minihost::World(settings.depth, image.width, image.height);
  }
  bridge::CopyIntoWorld(image, slot.input);
  const bridge::EffectAnswer rendered_answer =
      slot.driver.Render(frame, slot.input, settings, slot.out);
  if (!rendered_answer.ok()) throw EffectError(bridge::AnswerText(rendered_answer));
  minihost::World& rendered = slot.out.world;
  // The compositing and copies below assume the image's exact size and a zero origin.
  if (rendered.width() != image.width || rendered.height() != image.height ||
      rendered.pf().origin_x != 0 || rendered.pf().origin_y != 0) {
    throw EffectError("the effect's output is not the image's size");
  }
  // Composites in place while the alpha is still there, since an RGB output loses it below.
  // slot.input still holds this frame's image.
  if (background.kind == BackgroundKind::kInput) {
    imageio::CompositeOverWorld(rendered, slot.input);
  } else if (background.kind == BackgroundKind::kColour) {
    imageio::CompositeOverColour(rendered, background.colour);
  }
  if (out.channels == bridge::Channels::kRgba) {
    bridge::CopyFromWorld(rendered, 0, 0, out);
  } else {
    const bridge::PixelView rgba = PackedRgba(slot.rgba, out);
    bridge::CopyFromWorld(rendered, 0, 0, rgba);
    DropAlpha(rgba, out);
  }
}

}  // namespace spumora::python
