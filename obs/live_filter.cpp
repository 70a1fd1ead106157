#include "obs/live_filter.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "bridge/controls.h"
#include "bridge/linked_effect.h"
#include "bridge/row_bands.h"
#include "imageio/composite_background.h"

namespace spumora::obs {
namespace {

void CopyPicture(const bridge::PixelView& from, const bridge::PixelView& to) {
  const auto* source = static_cast<const uint8_t*>(from.top_row);
  auto* target = static_cast<uint8_t*>(to.top_row);
  for (int32_t y = 0; y < from.height; ++y)
    std::memcpy(target + y * to.row_bytes, source + y * from.row_bytes, size_t(from.width) * 4);
}

// Whether every pixel of an 8-bit RGBA view is opaque, where premultiplied and straight colour
// are the same, so that its copies need not convert.
bool Opaque(const bridge::PixelView& view) {
  if (view.sample != bridge::SampleType::kU8 || view.channels != bridge::Channels::kRgba)
    return false;
  for (int32_t y = 0; y < view.height; ++y) {
    const uint8_t* p = static_cast<const uint8_t*>(view.top_row) + y * view.row_bytes;
    uint8_t all = 255;
    for (int32_t x = 0; x < view.width; ++x) all &= p[x * 4 + 3];
    if (all != 255) return false;
  }
  return true;
}

bool SameRate(const bridge::FrameRate& a, const bridge::FrameRate& b) {
  return a.time_scale == b.time_scale && a.frame_step == b.frame_step;
}

// The value an integrated control's history holds from `frame` on: the old value up to the frame
// before, the new one from `frame`, linear between them as a host's keyframes are.
void RecordChange(std::vector<minihost::ParamValue::Key>& keys, int64_t frame, double value) {
  if (keys.back().value == value) return;
  const double at = double(frame);
  if (keys.back().frame >= at) {  // changed again before this frame rendered
    keys.back().value = value;
    if (keys.size() >= 2 && keys[keys.size() - 2].value == value && keys.back().frame == at)
      keys.pop_back();
    return;
  }
  if (keys.back().frame < at - 1.0) keys.push_back({at - 1.0, keys.back().value});
  keys.push_back({at, value});
}

}  // namespace

FilterSettings DefaultSettings() {
  FilterSettings settings;
  for (const bridge::ControlSpec& control : bridge::LinkedControls())
    settings.controls.push_back(control.default_value);
  return settings;
}

LiveFilter::LiveFilter()
    : wanted_(DefaultSettings()),
      host_(std::make_unique<minihost::Host>(bridge::LinkedEffect())),
      driver_(*host_) {}

LiveFilter::~LiveFilter() = default;

void LiveFilter::Update(const FilterSettings& settings) {
  std::lock_guard lock(settings_mutex_);
  wanted_ = settings;
}

void LiveFilter::Tick(double seconds) {
  std::lock_guard lock(settings_mutex_);
  clock_.Tick(seconds);
}

// The controls' history is kept here, as each frame is ordered, so that a change is keyed at the
// frame it was made before even where that frame is left out of the rendering.
FrameOrder LiveFilter::Order(const bridge::FrameRate& rate) {
  std::lock_guard lock(settings_mutex_);
  if (clock_rate_ && !SameRate(rate, *clock_rate_)) {  // a new grid from frame 0
    clock_.Restart();
    history_.clear();
  }
  clock_rate_ = rate;
  FrameOrder order{clock_.FrameToRender(rate), rate, wanted_, false, {}};
  const std::vector<bridge::ControlSpec>& controls = bridge::LinkedControls();
  if (history_.empty()) {
    for (size_t i = 0; i < controls.size(); ++i)
      history_.push_back({{double(order.frame), wanted_.controls[i]}});
  }
  for (size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].integrated) RecordChange(history_[i], order.frame, wanted_.controls[i]);
  }
  order.history = history_;
  return order;
}

FrameReport LiveFilter::Render(const bridge::PixelView& picture, const FrameOrder& order,
                               const bridge::PixelView& target) noexcept {
  FrameReport report;
  report.frame = order.frame;
  try {
    report = RenderFrame(picture, order, target);
  } catch (const std::bad_alloc&) {
    report.failure = "out of memory";
  } catch (const std::exception& e) {
    report.failure = e.what();
  } catch (...) {
    report.failure = "an unknown failure";
  }
  if (!report.rendered) {
    CopyPicture(picture, target);
    if (!failure_reported_) {
      failure_reported_ = true;
      std::fprintf(stderr,
                   "spumora: frame %lld is passed through unchanged: %s (later failures of this "
                   "filter are not reported)\n",
                   static_cast<long long>(report.frame), report.failure.c_str());
    }
  }
  return report;
}

FrameReport LiveFilter::RenderFrame(const bridge::PixelView& picture, const FrameOrder& order,
                                    const bridge::PixelView& target) {
  FrameReport report;
  report.frame = order.frame;
  const FilterSettings& settings = order.settings;
  const bridge::FrameRate& rate = order.rate;
  const std::optional<int32_t> time = bridge::EffectTimeOf(report.frame, rate);
  if (!time) {
    report.failure = "the frame's time is past what the effect's times can hold";
    return report;
  }
  if (!EnsureInstance(rate, report.failure)) return report;
  const bool varied = ApplyControls(order);
  if (input_.width() != picture.width || input_.height() != picture.height)
    input_ = minihost::World(minihost::Depth::k8, picture.width, picture.height);
  // Over an opaque picture the output is opaque too: neither copy converts.
  const bool opaque = picture.premultiplied && Opaque(picture);
  bridge::PixelView straight_in = picture;
  straight_in.premultiplied = picture.premultiplied && !opaque;
  const int32_t bands =
      bridge::BandCountFor(picture.width, picture.height, std::thread::hardware_concurrency());
  bridge::CopyIntoWorldInBands(straight_in, input_, bands);

  report.draft = order.draft;
  minihost::RenderSettings render;
  render.current_time = *time;
  render.time_scale = rate.time_scale;
  render.time_step = render.local_time_step = rate.frame_step;
  render.shutter_angle = bridge::ShutterAngle(settings.shutter_degrees);
  render.high_quality = !report.draft;
  render.depth = minihost::Depth::k8;
  const int32_t frame = int32_t(report.frame);
  bridge::EffectAnswer answer = driver_.CatchUpTo(frame, render, varied);
  if (answer.ok()) answer = driver_.Render(frame, input_, render, output_);
  if (!answer.ok()) {
    report.failure = bridge::AnswerText(answer);
    driver_.Restart();  // the pass again from frame 0 at the next frame
    return report;
  }
  if (output_.world.width() != picture.width || output_.world.height() != picture.height) {
    report.failure = "the effect's output is not the picture's size";
    return report;
  }
  bridge::PixelView out = target;
  const bool over = settings.layering == Layering::kOverSource;
  if (over) out.premultiplied = target.premultiplied && !opaque;
  LayOverAndCopyOut(over, out, bands);
  report.rendered = true;
  return report;
}

// The effect's output laid over the picture (when `over`) and copied out, band by band: each
// band's rows are laid over and copied while they are in the cache, the same bytes as one pass.
void LiveFilter::LayOverAndCopyOut(bool over, const bridge::PixelView& target, int32_t bands) {
  minihost::World& front = output_.world;
  bridge::ForEachBand(target.height, bands, [&](const bridge::RowBand& band) {
    if (over) imageio::CompositeRowsOverWorld(front, input_, band.top, band.bottom);
    bridge::PixelView rows = target;
    rows.height = band.bottom - band.top;
    rows.top_row = static_cast<uint8_t*>(target.top_row) + ptrdiff_t{band.top} * target.row_bytes;
    bridge::CopyFromWorld(front, 0, band.top, rows);
  });
  if (over) front.MarkPixelsChanged();
}

// A new output rate starts a new pass, with a history from its first frame.
bool LiveFilter::EnsureInstance(const bridge::FrameRate& rate, std::string& failure) {
  if (!driven_ || !SameRate(rate, rate_)) {
    rate_ = rate;
    driven_ = true;
    if (const bridge::EffectAnswer answer = driver_.Restart(); !answer.ok()) {
      failure = bridge::AnswerText(answer);
      return false;
    }
  }
  const bridge::EffectAnswer answer = driver_.SetUp();
  if (!answer.ok()) failure = bridge::AnswerText(answer);
  return answer.ok();
}

bool LiveFilter::ApplyControls(const FrameOrder& order) {
  const std::vector<bridge::ControlSpec>& controls = bridge::LinkedControls();
  bool varied = false;
  for (size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].integrated) {
      varied = varied || order.history.at(i).size() > 1;
      driver_.SetParam(controls[i].index, minihost::ParamValue{order.history.at(i)});
    } else {
      driver_.SetParam(controls[i].index,
                       minihost::ParamValue::Constant(order.settings.controls[i]));
    }
  }
  return varied;
}

}  // namespace spumora::obs
