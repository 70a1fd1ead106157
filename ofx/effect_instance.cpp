#include "ofx/effect_instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <thread>

#include "bridge/controls.h"
#include "bridge/effect_driver.h"
#include "bridge/linked_effect.h"
#include "bridge/pixel_rows.h"
#include "bridge/row_bands.h"
#include "ofx/describe.h"
#include "ofx/host_suites.h"

namespace spumora::ofx {

namespace {

// The answer to a progress report that asks the effect to stop: the host aborted the render.
constexpr PF_Err kAbortAnswer = 0x41424f52;
// Catch-up asks the host whether to go on every this many frames.
constexpr int64_t kAbortCheckEvery = 64;
// The effect's own integration from time 0 asks for two controls a frame; the host is asked
// every this many reads.
constexpr int64_t kAbortCheckReads = 1024;
constexpr double kDefaultFrameRate = 25.0;

// An image fetched from a clip, released when it goes.
class HeldImage {
 public:
  // The call's status is not looked at: a missing clip or a failed fetch is recognised by the
  // handle that is still null, which Render checks.
  HeldImage(OfxImageClipHandle clip, double time) {
    if (clip) Suites().effect->clipGetImage(clip, time, nullptr, &handle_);
  }
  ~HeldImage() {
    if (handle_) Suites().effect->clipReleaseImage(handle_);
  }
  // A copy would release the same image twice.
  HeldImage(const HeldImage&) = delete;
  HeldImage& operator=(const HeldImage&) = delete;
  OfxPropertySetHandle handle() const { return handle_; }

 private:
  OfxPropertySetHandle handle_ = nullptr;
};

struct ImageLayout {
  uint8_t* data = nullptr;  // the bottom-left pixel of the bounds
  OfxRectI bounds{};
  ptrdiff_t row_bytes = 0;  // upwards, as OpenFX counts rows
  bridge::SampleType sample = bridge::SampleType::kU8;
  bridge::Channels channels = bridge::Channels::kRgba;
  double pixel_aspect = 1.0;
  bool premultiplied = false;  // colour premultiplied by alpha; the effect's is straight
};

int32_t Width(const OfxRectI& r) { return r.x2 - r.x1; }
int32_t Height(const OfxRectI& r) { return r.y2 - r.y1; }

OfxRectI Intersect(const OfxRectI& a, const OfxRectI& b) {
  OfxRectI r{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2),
             std::min(a.y2, b.y2)};
  if (r.x2 < r.x1) r.x2 = r.x1;
  if (r.y2 < r.y1) r.y2 = r.y1;
  return r;
}

bool IsEmpty(const OfxRectI& r) { return r.x2 <= r.x1 || r.y2 <= r.y1; }

// A large image's copies run in row bands on threads of our own: hosts that give one render call
// at a time (Resolve's multithread suite does nothing) still get the machine's cores, and the
// bytes are those of one pass.
int32_t BandsFor(const OfxRectI& r) {
  return bridge::BandCountFor(Width(r), Height(r), std::thread::hardware_concurrency());
}

// Far beyond any frame a host renders, and small enough that no sum of sizes overflows.
constexpr int64_t kMaxImageSide = int64_t{1} << 17;
// Hosts pad rows to align them; more than this past the row is taken for a wrong row bytes.
constexpr int64_t kMaxRowPadding = int64_t{1} << 16;

std::string Text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// What is wrong with a host's image before any of its pixels is touched, or nothing: bounds that
// are not a rectangle Spumora can hold, row bytes shorter than a row (or implausibly longer), a
// data pointer whose rows would run past the address space in the stride's direction, or
// samples not aligned to their size.
std::string ImageProblem(const std::string& name, const ImageLayout& image) {
  const int64_t width = int64_t{image.bounds.x2} - image.bounds.x1;
  const int64_t height = int64_t{image.bounds.y2} - image.bounds.y1;
  const std::string bounds =
      std::to_string(image.bounds.x1) + " " + std::to_string(image.bounds.y1) + " " +
      std::to_string(image.bounds.x2) + " " + std::to_string(image.bounds.y2);
  if (width < 0 || height < 0) return name + "'s bounds (" + bounds + ") are inverted";
  if (width > kMaxImageSide || height > kMaxImageSide) {
    return name + "'s bounds (" + bounds + ") are " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels; Spumora takes up to " +
           std::to_string(kMaxImageSide) + " a side";
  }
  if (width == 0 || height == 0) return {};
  const auto sample_bytes = int64_t(bridge::BytesPerSample(image.sample));
  const int64_t row = width * int64_t(bridge::BytesPerPixel(bridge::PixelView{
                                  .sample = image.sample, .channels = image.channels}));
  const int64_t stride = image.row_bytes < 0 ? -int64_t{image.row_bytes} : int64_t{image.row_bytes};
  if (stride < row || stride > row + kMaxRowPadding) {
    return name + "'s row bytes " + std::to_string(image.row_bytes) + " do not fit its rows of " +
           std::to_string(row) + " bytes (Spumora takes " + std::to_string(row) + " to " +
           std::to_string(row + kMaxRowPadding) + ", either sign)";
  }
  const auto address = reinterpret_cast<uintptr_t>(image.data);
  if (address % uintptr_t(sample_bytes) != 0 || stride % sample_bytes != 0)
    return name + "'s data or row bytes are not aligned to its " + std::to_string(sample_bytes) +
           "-byte samples";
  const auto below = uint64_t(stride) * uint64_t(height - 1);  // to the farthest row's start
  const bool wraps =
      image.row_bytes < 0 ? address < below : address > UINTPTR_MAX - below - uint64_t(row);
  if (wraps) return name + "'s rows would run past the ends of memory from its data pointer";
  return {};
}

std::optional<bridge::SampleType> SampleOf(const std::string& depth) {
  if (depth == kOfxBitDepthByte) return bridge::SampleType::kU8;
  if (depth == kOfxBitDepthShort) return bridge::SampleType::kU16;
  if (depth == kOfxBitDepthFloat) return bridge::SampleType::kF32;
  if (depth == kOfxBitDepthHalf) return bridge::SampleType::kF16;  // rendered in float, rounded
  return std::nullopt;
}

std::optional<bridge::Channels> ChannelsOf(const std::string& components) {
  if (components == kOfxImageComponentRGBA) return bridge::Channels::kRgba;
  if (components == kOfxImageComponentRGB) return bridge::Channels::kRgb;
  if (components == kOfxImageComponentAlpha) return bridge::Channels::kAlpha;
  return std::nullopt;
}

// The image's layout, or why it cannot be used.
std::optional<ImageLayout> LayoutOf(const char* clip, OfxPropertySetHandle handle,
                                    std::string& why) {
  const Props image(handle);
  ImageLayout layout;
  layout.data = static_cast<uint8_t*>(image.Pointer(kOfxImagePropData));
  const std::optional<std::vector<int>> bounds = image.Ints(kOfxImagePropBounds, 4);
  const std::optional<int> row_bytes = image.Int(kOfxImagePropRowBytes);
  const std::optional<std::string> depth = image.String(kOfxImageEffectPropPixelDepth);
  const std::optional<std::string> components = image.String(kOfxImageEffectPropComponents);
  const std::string name = std::string("the ") + clip + " image";
  const bool empty = bounds && ((*bounds)[2] <= (*bounds)[0] || (*bounds)[3] <= (*bounds)[1]);
  // An empty image may come without pixels.
  if ((!layout.data && !empty) || !bounds || !row_bytes || !depth || !components) {
    why = name + " lacks " +
          (!bounds       ? kOfxImagePropBounds
           : !row_bytes  ? kOfxImagePropRowBytes
           : !depth      ? kOfxImageEffectPropPixelDepth
           : !components ? kOfxImageEffectPropComponents
                         : kOfxImagePropData);
    return std::nullopt;
  }
  layout.bounds = OfxRectI{(*bounds)[0], (*bounds)[1], (*bounds)[2], (*bounds)[3]};
  layout.row_bytes = *row_bytes;
  const std::optional<bridge::SampleType> sample = SampleOf(*depth);
  if (!sample) {
    why = name + " is " + *depth + "; Spumora renders " + kOfxBitDepthByte + ", " +
          kOfxBitDepthShort + ", " + kOfxBitDepthHalf + " and " + kOfxBitDepthFloat + " images";
    return std::nullopt;
  }
  const std::optional<bridge::Channels> channels = ChannelsOf(*components);
  if (!channels) {
    why = name + " has components " + *components + "; Spumora takes RGBA, RGB or Alpha";
    return std::nullopt;
  }
  layout.sample = *sample;
  layout.channels = *channels;
  why = ImageProblem(name, layout);
  if (!why.empty()) return std::nullopt;
  layout.pixel_aspect = image.Double(kOfxImagePropPixelAspectRatio).value_or(1.0);
  return layout;
}

// Whether the image's colour is premultiplied, as it says; nothing when it does not say. Opaque
// images are taken as they are.
std::optional<bool> PremultipliedState(OfxPropertySetHandle handle) {
  const std::optional<std::string> state =
      Props(handle).String(kOfxImageEffectPropPreMultiplication);
  if (!state) return std::nullopt;
  return *state == kOfxImagePreMultiplied;
}

// The pixels of `window` (inside the bounds), top row first.
bridge::PixelView ViewOf(const ImageLayout& image, const OfxRectI& window) {
  bridge::PixelView view;
  view.width = Width(window);
  view.height = Height(window);
  view.sample = image.sample;
  view.channels = image.channels;
  view.premultiplied = image.premultiplied;
  const ptrdiff_t x = window.x1 - image.bounds.x1;
  const ptrdiff_t top = window.y2 - 1 - image.bounds.y1;
  view.top_row = image.data + top * image.row_bytes + x * ptrdiff_t(bridge::BytesPerPixel(view));
  view.row_bytes = -image.row_bytes;
  return view;
}

// Zeroes `rect` (inside the bounds): transparent black at every depth.
void Clear(const ImageLayout& image, const OfxRectI& rect) {
  if (IsEmpty(rect)) return;
  const bridge::PixelView view = ViewOf(image, rect);
  const size_t bytes = size_t(view.width) * bridge::BytesPerPixel(view);
  auto* row = static_cast<uint8_t*>(view.top_row);
  for (int32_t y = 0; y < view.height; ++y, row += view.row_bytes) std::memset(row, 0, bytes);
}

// Clears what of `window` lies outside `drawn`, a part of it (or empty): the rows below and
// above, then the columns beside.
void ClearAround(const ImageLayout& image, const OfxRectI& window, const OfxRectI& drawn) {
  // The strips below assume a drawn part with an area; with an empty one the whole window is
  // cleared instead. For a window of 0..100 by 0..50 and a drawn part of 10..90 by 5..40, they are
  // rows 0..5 and 40..50 at full width, then columns 0..10 and 90..100 in rows 5..40, so no pixel
  // is cleared twice.
  if (IsEmpty(drawn)) return Clear(image, window);
  Clear(image, {window.x1, window.y1, window.x2, drawn.y1});
  Clear(image, {window.x1, drawn.y2, window.x2, window.y2});
  Clear(image, {window.x1, drawn.y1, drawn.x1, drawn.y2});
  Clear(image, {drawn.x2, drawn.y1, window.x2, drawn.y2});
}

// A ratio as a host's rational: n / d when 1 / ratio or the ratio is close to whole, else to a
// thousandth.
// Nothing for a ratio outside 1/1000 to 1000 (or not a number), which no host's scale or pixel
// aspect is.
std::optional<PF_RationalScale> RationalOf(double ratio) {
  if (!(ratio >= 0.001 && ratio <= 1000.0)) return std::nullopt;
  const double inverse = std::round(1.0 / ratio);
  if (inverse >= 1.0 && std::fabs(1.0 / ratio - inverse) < 1e-6)
    return PF_RationalScale{1, uint32_t(inverse)};
  const double whole = std::round(ratio);
  if (std::fabs(ratio - whole) < 1e-6) return PF_RationalScale{int32_t(whole), 1};
  const auto thousandths = int32_t(std::lround(ratio * 1000.0));
  const int32_t common = std::gcd(thousandths, 1000);
  return PF_RationalScale{thousandths / common, uint32_t(1000 / common)};
}

// The render scale along one axis: the host's, unless the image's own size says otherwise by more
// than a pixel (Fusion's arguments may disagree with its images), when the image's size over the
// clip's full-resolution size is taken, as 1 / n where that is within a pixel.
double ScaleOf(double given, int64_t pixels, double full_pixels) {
  if (!(full_pixels >= 1.0) || pixels <= 0 ||
      std::fabs(double(pixels) - full_pixels * given) <= 1.0)
    return given;
  const double n = std::round(full_pixels / double(pixels));
  if (n >= 1.0 && std::fabs(double(pixels) - full_pixels / n) <= 1.0) return 1.0 / n;
  return double(pixels) / full_pixels;
}

// The render scale and the Source's pixel aspect as the effect's rationals, or what is wrong with
// them. `whole` is the Source clip's region of definition (canonical), when the host gives it.
std::string SetScales(const Props& args, const ImageLayout& source,
                      const std::optional<OfxRectD>& whole, minihost::RenderSettings& settings) {
  const std::optional<std::vector<double>> scale = args.Doubles(kOfxImageEffectPropRenderScale, 2);
  double sx = scale ? (*scale)[0] : 1.0;  // Vegas gives none
  double sy = scale ? (*scale)[1] : 1.0;
  const std::optional<PF_RationalScale> aspect = RationalOf(source.pixel_aspect);
  const std::string accepted = " is outside the 0.001 to 1000 Spumora takes";
  if (!aspect)
    return "the Source image's pixel aspect ratio " + Text(source.pixel_aspect) + accepted;
  if (!RationalOf(sx) || !RationalOf(sy))
    return "the render scale " + Text(sx) + " " + Text(sy) + accepted;
  if (whole) {
    sx = ScaleOf(sx, int64_t{source.bounds.x2} - source.bounds.x1,
                 (whole->x2 - whole->x1) / source.pixel_aspect);
    sy = ScaleOf(sy, int64_t{source.bounds.y2} - source.bounds.y1, whole->y2 - whole->y1);
  }
  const std::optional<PF_RationalScale> x = RationalOf(sx);
  const std::optional<PF_RationalScale> y = RationalOf(sy);
  if (!x || !y) return "the render scale " + Text(sx) + " " + Text(sy) + accepted;
  settings.downsample_x = *x;
  settings.downsample_y = *y;
  settings.pixel_aspect_ratio = *aspect;
  return {};
}

// The instance's frame rate, else its Output clip's (hosts differ in which they give), else 25.
double FrameRateOf(OfxImageEffectHandle effect, OfxImageClipHandle output) {
  // A property that is absent moves the search on to the next source. The value itself is not
  // judged here; Render refuses a rate that has no effect time.
  OfxPropertySetHandle props = nullptr;
  if (Suites().effect->getPropertySet(effect, &props) == kOfxStatOK) {
    if (const std::optional<double> fps = Props(props).Double(kOfxImageEffectPropFrameRate))
      return *fps;
  }
  props = nullptr;
  if (Suites().effect->clipGetPropertySet(output, &props) == kOfxStatOK) {
    if (const std::optional<double> fps = Props(props).Double(kOfxImageEffectPropFrameRate))
      return *fps;
  }
  return kDefaultFrameRate;
}

std::string ReadFailure(const std::string& param, double time, OfxStatus status) {
  return "the host gave no value of parameter " + param + " at time " + Text(time) + " (status " +
         std::to_string(status) + ")";
}

// A number parameter's value at `time`, read as the host holds it (whole numbers as int).
OfxStatus NumberAt(const ControlHandle& control, double time, double& value) {
  if (!control.whole) return Suites().parameter->paramGetValueAtTime(control.param, time, &value);
  int whole = 0;
  const OfxStatus status = Suites().parameter->paramGetValueAtTime(control.param, time, &whole);
  value = whole;
  return status;
}

// A parameter read that failed, or gave a value no control has, while the effect rendered.
struct FailedRead {
  const ControlHandle* control = nullptr;
  double time = 0.0;
  OfxStatus status = kOfxStatOK;
  std::optional<double> odd_value;  // read, but a choice or a number outside its range

  std::string Text() const {
    if (!odd_value) return ReadFailure(control->name, time, status);
    return "the host gave " + ofx::Text(*odd_value) + " for parameter " + control->name +
           " at time " + ofx::Text(time) + "; Spumora takes " +
           (control->choice ? "choices 0 to " + std::to_string(control->choices - 1)
                            : "numbers from " + ofx::Text(control->valid_min) + " to " +
                                  ofx::Text(control->valid_max));
  }
};

// The control's values at any time, read from the host. The first failure is noted in `failed`
// (the effect is given a value it takes meanwhile, and the render is failed after it).
minihost::ParamValue SamplerOf(const ControlHandle& control, FailedRead& failed) {
  minihost::ParamValue value;
  const ControlHandle* read = &control;
  FailedRead* first = &failed;
  const auto note = [read, first](double at, OfxStatus status, std::optional<double> odd) {
    if ((status != kOfxStatOK || odd) && !first->control) *first = {read, at, status, odd};
  };
  if (control.choice) {
    value.sampler = [read, note](double at) {
      int choice = 0;
      const OfxStatus status = Suites().parameter->paramGetValueAtTime(read->param, at, &choice);
      const bool odd = status == kOfxStatOK && (choice < 0 || choice >= read->choices);
      note(at, status, odd ? std::optional<double>(choice) : std::nullopt);
      return odd ? 1.0 : double(choice) + 1.0;  // OpenFX counts choices from 0, the effect from 1
    };
  } else {
    value.sampler = [read, note](double at) {
      double number = 0.0;
      const OfxStatus status = NumberAt(*read, at, number);
      // A host is to keep a number within the Min and Max we declare; one that does not would
      // have the effect compute on it (2^31 bubbles take seconds a frame), so it is refused.
      const bool odd =
          status == kOfxStatOK && !(number >= read->valid_min && number <= read->valid_max);
      note(at, status, odd ? std::optional<double>(number) : std::nullopt);
      return odd ? 0.0 : number;
    };
  }
  return value;
}

}  // namespace

struct EffectInstance::Slot {
  explicit Slot(minihost::Host& host) : effect(host) {}
  bridge::EffectDriver effect;  // its pass's generation is generation_ when it began
  bridge::FrameRate rate;
  std::vector<double> integrated_values;  // the integrated controls' values the sums were made of
  // The first parameter read the host refused during this render (the samplers cannot fail).
  FailedRead failed_read;
  minihost::World input;
  minihost::RenderOutput out;
};

struct EffectInstance::Frame {
  double time = 0.0;  // the host's
  int32_t frame = 0;
  bridge::FrameRate rate;
  minihost::RenderSettings settings;
  bool integrated_vary = false;
  std::vector<double> integrated_values;
  ImageLayout source;
  ImageLayout output;
  OfxRectI requested{};  // the render window inside the Output
  OfxRectI window{};     // the part of it the Source covers
};

EffectInstance::EffectInstance(OfxImageEffectHandle handle)
    : handle_(handle), host_(std::make_unique<minihost::Host>(bridge::LinkedEffect())) {
  const HostSuites& suites = Suites();
  if (suites.effect->clipGetHandle(handle, kOfxImageEffectSimpleSourceClipName, &source_,
                                   nullptr) != kOfxStatOK ||
      suites.effect->clipGetHandle(handle, kOfxImageEffectOutputClipName, &output_, nullptr) !=
          kOfxStatOK) {
    throw std::runtime_error("the host gave no Source or Output clip");
  }
  OfxParamSetHandle params = nullptr;
  if (suites.effect->getParamSet(handle, &params) != kOfxStatOK)
    throw std::runtime_error("the host gave no parameter set");
  for (const bridge::ControlSpec& control : bridge::LinkedControls()) {
    const bool choice = control.kind == bridge::ControlKind::kChoice;
    ControlHandle entry{control.index,
                        nullptr,
                        choice,
                        !choice && IsWholeNumberControl(control.decimals),
                        control.integrated,
                        ParamNameOf(control.name),
                        int32_t(control.choices.size()),
                        control.valid_min,
                        control.valid_max};
    if (suites.parameter->paramGetHandle(params, entry.name.c_str(), &entry.param, nullptr) !=
            kOfxStatOK ||
        !entry.param) {
      throw std::runtime_error("the host has no parameter " + entry.name);
    }
    controls_.push_back(entry);
  }
  if (suites.parameter->paramGetHandle(params, kShutterParam, &shutter_, nullptr) != kOfxStatOK)
    throw std::runtime_error(std::string("the host has no parameter ") + kShutterParam);
}

EffectInstance::~EffectInstance() = default;

// The free instance that stands nearest below the frame (no catch-up past it), else the one
// standing earliest, else a new one.
std::unique_ptr<EffectInstance::Slot> EffectInstance::Take(int32_t frame) {
  {
    std::lock_guard lock(pool_mutex_);
    if (!free_.empty()) {
      auto best = free_.begin();
      const auto rank = [frame](const Slot& slot) {
        const int32_t next = slot.effect.position().next_frame;
        return next <= frame ? int64_t{next} : int64_t{INT32_MIN} - next;
      };
      for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (rank(**it) > rank(**best)) best = it;
      }
      std::unique_ptr<Slot> slot = std::move(*best);
      free_.erase(best);
      return slot;
    }
  }
  return std::make_unique<Slot>(*host_);
}

// Drops the idle instances only; a slot that is out with a render is not in the list and comes
// back through Give.
void EffectInstance::Purge() {
  // Declared outside the locked block, so the instances are destroyed after the mutex is free
  // again.
  std::vector<std::unique_ptr<Slot>> idle;
  {
    std::lock_guard lock(pool_mutex_);
    idle.swap(free_);
  }
}

// Take makes a slot only when none is free, so the pool never holds more slots than there were
// renders at one time.
void EffectInstance::Give(std::unique_ptr<Slot> slot) {
  std::lock_guard lock(pool_mutex_);
  free_.push_back(std::move(slot));
}

OfxStatus EffectInstance::Refuse(const std::string& why) const {
  PostError(handle_, why);
  return kOfxStatFailed;
}

OfxStatus EffectInstance::Render(OfxPropertySetHandle in_args) {
  const Props args(in_args);
  Frame frame;
  if (const std::string why = FrameAndRate(args, frame); !why.empty()) return Refuse(why);
  const HeldImage source(source_, frame.time);
  const HeldImage output(output_, frame.time);
  if (!source.handle() || !output.handle()) {
    return Refuse(std::string("the host gave no ") + (source.handle() ? "Output" : "Source") +
                  " image for frame " + std::to_string(frame.frame));
  }
  if (const std::string why = Layouts(args, source.handle(), output.handle(), frame); !why.empty())
    return Refuse(why);
  // An empty window (an empty Output image may have no pixels) leaves nothing to do; one beside
  // the Source (or an empty Source, a host's zero-sized format) only the clearing.
  if (IsEmpty(frame.requested)) return kOfxStatOK;
  if (IsEmpty(frame.window)) {
    ClearAround(frame.output, frame.requested, frame.window);
    return kOfxStatOK;
  }
  if (const std::string why = Settings(args, frame); !why.empty()) return Refuse(why);

  std::unique_ptr<Slot> slot = Take(frame.frame);
  const OfxStatus status = RenderOn(*slot, frame);
  if (slot->effect.ready()) Give(std::move(slot));
  if (status == kOfxStatOK) ClearAround(frame.output, frame.requested, frame.window);
  return status;
}

// The frame the host's time names and the rate it is at, or why there is none. Refused before
// anything starts: a time that is no frame, or one beyond the effect's 32-bit frames (clamping it
// would integrate the wrong frame, for hours).
std::string EffectInstance::FrameAndRate(const Props& args, Frame& frame) const {
  const std::optional<double> time = args.Double(kOfxPropTime);
  if (!time) return std::string("the render action came without ") + kOfxPropTime;
  frame.time = *time;
  const double rounded = std::round(*time);
  if (!(rounded >= double(INT32_MIN) && rounded <= double(INT32_MAX))) {
    return "the render time " + Text(*time) +
           " is not a frame Spumora renders (frames -2147483648 to 2147483647)";
  }
  frame.frame = int32_t(rounded);
  const double fps = FrameRateOf(handle_, output_);
  const std::optional<bridge::FrameRate> rate = bridge::RateOfFramesPerSecond(fps);
  const std::optional<int32_t> effect_time =
      rate ? bridge::EffectTimeOf(frame.frame, *rate) : std::nullopt;
  if (!effect_time) {
    return "frame " + std::to_string(frame.frame) + " at " + std::to_string(fps) +
           " frames per second is outside the effect's time range";
  }
  frame.rate = *rate;
  frame.settings.current_time = *effect_time;
  frame.settings.time_scale = rate->time_scale;
  frame.settings.time_step = frame.settings.local_time_step = rate->frame_step;
  return {};
}

// The two images' layouts and premultiplication, and the window to render, or what is wrong.
std::string EffectInstance::Layouts(const Props& args, OfxPropertySetHandle source,
                                    OfxPropertySetHandle output, Frame& frame) const {
  std::string why;
  const std::optional<ImageLayout> source_layout = LayoutOf("Source", source, why);
  if (!source_layout) return why;
  const std::optional<ImageLayout> output_layout = LayoutOf("Output", output, why);
  if (!output_layout) return why;
  if (output_layout->channels != bridge::Channels::kRgba) return "the Output image is not RGBA";
  if (output_layout->sample != source_layout->sample)
    return "the Source and Output images differ in depth";
  frame.source = *source_layout;
  frame.output = *output_layout;
  // The Output is handed back as the host says it holds it, else in the Source's state: what the
  // clip preferences declared.
  frame.source.premultiplied = PremultipliedState(source).value_or(false);
  frame.output.premultiplied = PremultipliedState(output).value_or(frame.source.premultiplied);
  const std::optional<std::vector<int>> window = args.Ints(kOfxImageEffectPropRenderWindow, 4);
  frame.requested =
      Intersect(window ? OfxRectI{(*window)[0], (*window)[1], (*window)[2], (*window)[3]}
                       : frame.output.bounds,
                frame.output.bounds);
  // The effect draws where the Source is; the rest of the window is transparent black.
  frame.window = Intersect(frame.requested, frame.source.bounds);
  return {};
}

// The render's settings beyond the time: depth, quality, scales, the shutter and the host's
// abort; and the integrated controls' values now. Or what the host did not give.
std::string EffectInstance::Settings(const Props& args, Frame& frame) const {
  minihost::RenderSettings& settings = frame.settings;
  settings.depth = bridge::DepthOf(frame.source.sample);
  settings.high_quality = args.Int(kOfxImageEffectPropRenderQualityDraft).value_or(0) == 0;
  OfxRectD whole{};
  const bool has_whole =
      Suites().effect->clipGetRegionOfDefinition(source_, frame.time, &whole) == kOfxStatOK;
  if (std::string odd =
          SetScales(args, frame.source, has_whole ? std::optional(whole) : std::nullopt, settings);
      !odd.empty())
    return odd;
  double shutter = 0.0;
  const OfxStatus shutter_read =
      Suites().parameter->paramGetValueAtTime(shutter_, frame.time, &shutter);
  if (shutter_read != kOfxStatOK) return ReadFailure(kShutterParam, frame.time, shutter_read);
  settings.shutter_angle = bridge::ShutterAngle(shutter);
  settings.on_progress = [this](int32_t, int32_t) -> PF_Err {
    return Suites().effect->abort(handle_) ? kAbortAnswer : PF_Err_NONE;
  };
  // A frame far from 0 is integrated from 0 reading two controls a frame: the host is asked
  // whether to go on every so many reads.
  settings.on_read = [this, reads = int64_t{0}]() mutable -> PF_Err {
    if (++reads % kAbortCheckReads != 0) return PF_Err_NONE;
    return Suites().effect->abort(handle_) ? kAbortAnswer : PF_Err_NONE;
  };
  for (const ControlHandle& control : controls_) {
    if (!control.integrated) continue;
    unsigned int keys = 0;
    const bool known = Suites().parameter->paramGetNumKeys(control.param, &keys) == kOfxStatOK;
    double value = 0.0;
    const OfxStatus read = NumberAt(control, frame.time, value);
    if (read != kOfxStatOK) return ReadFailure(control.name, frame.time, read);
    frame.integrated_vary = frame.integrated_vary || !known || keys > 1;
    frame.integrated_values.push_back(value);
  }
  return {};
}

OfxStatus EffectInstance::RenderOn(Slot& slot, const Frame& frame) {
  if (const bridge::EffectAnswer set_up = slot.effect.SetUp(); !set_up.ok())
    return Refuse(bridge::AnswerText(set_up));
  slot.failed_read = {};
  for (const ControlHandle& control : controls_)
    slot.effect.SetParam(control.index, SamplerOf(control, slot.failed_read));
  if (const bridge::EffectAnswer pass = ContinuePass(slot, frame); !pass.ok())
    return Refuse(bridge::AnswerText(pass));

  bridge::EffectAnswer answer = slot.effect.CatchUpTo(
      frame.frame, frame.settings, frame.integrated_vary, [this](int64_t done, int64_t) {
        return done % kAbortCheckEvery != 0 || !Suites().effect->abort(handle_);
      });
  if (answer.ok() && !slot.failed_read.control) answer = RenderFrame(slot, frame);
  if (!answer.ok() || slot.failed_read.control) return Failed(slot, answer);
  if (slot.out.world.width() != Width(frame.source.bounds) ||
      slot.out.world.height() != Height(frame.source.bounds)) {
    return Refuse("the effect's output is not the Source image's size");
  }
  bridge::CopyFromWorldInBands(slot.out.world, frame.window.x1 - frame.source.bounds.x1,
                               frame.source.bounds.y2 - frame.window.y2,
                               ViewOf(frame.output, frame.window), BandsFor(frame.window));
  return kOfxStatOK;
}

// Sums made under other values or another rate are not this pass's: the pass starts again.
bridge::EffectAnswer EffectInstance::ContinuePass(Slot& slot, const Frame& frame) {
  const uint64_t generation = generation_.load();
  bridge::EffectAnswer answer;
  if (slot.effect.generation() != generation || slot.rate.time_scale != frame.rate.time_scale ||
      slot.rate.frame_step != frame.rate.frame_step ||
      (!frame.integrated_vary && slot.integrated_values != frame.integrated_values)) {
    answer = slot.effect.Restart(generation);
    slot.rate = frame.rate;
  }
  slot.integrated_values = frame.integrated_values;
  return answer;
}

// The frame rendered from the Source: sampled where the host holds it when its pixels are the
// effect's channels in another order (8-bit or float RGBA of straight colour), else copied into
// the slot's world. The copy of a 1080p frame cost about a third of an in-order frame.
bridge::EffectAnswer EffectInstance::RenderFrame(Slot& slot, const Frame& frame) {
  const bridge::PixelView source = ViewOf(frame.source, frame.source.bounds);
  if (bridge::WorldCanShow(source)) {
    const minihost::World shown = bridge::ShowingWorld(source);
    return slot.effect.Render(frame.frame, shown, frame.settings, slot.out);
  }
  const int32_t width = Width(frame.source.bounds);
  const int32_t height = Height(frame.source.bounds);
  if (slot.input.empty() || slot.input.width() != width || slot.input.height() != height ||
      slot.input.depth() != frame.settings.depth) {
    slot.input = minihost::World(frame.settings.depth, width, height);
  }
  bridge::CopyIntoWorldInBands(source, slot.input, BandsFor(frame.source.bounds));
  return slot.effect.Render(frame.frame, slot.input, frame.settings, slot.out);
}

// A refused read leaves sums made of a wrong value, and a failed or aborted frame a cache cut
// short: the host hears why (an abort it asked for needs no message) and the pass starts again.
// A catch-up the host stopped stands between two frames of the pass and stays there.
OfxStatus EffectInstance::Failed(Slot& slot, const bridge::EffectAnswer& answer) {
  if (slot.failed_read.control) {
    PostError(handle_, slot.failed_read.Text());
  } else if (answer.stopped) {
    return kOfxStatFailed;
  } else if (answer.result != kAbortAnswer) {
    PostError(handle_, bridge::AnswerText(answer));
  }
  slot.effect.Restart();
  return kOfxStatFailed;
}

// Asks for the Source's full extent whatever region the host wants, since RenderOn feeds the
// effect the entire Source and not just the window.
OfxStatus EffectInstance::RegionsOfInterest(OfxPropertySetHandle in_args,
                                            OfxPropertySetHandle out_args) {
  const double time = Props(in_args).Double(kOfxPropTime).value_or(0.0);
  OfxRectD whole{};
  // Without a region of definition the choice is left to the host's default.
  if (Suites().effect->clipGetRegionOfDefinition(source_, time, &whole) != kOfxStatOK)
    return kOfxStatReplyDefault;
  // The property is named by a fixed prefix joined with the clip's name, and takes x1, y1, x2 and
  // y2 at indexes 0 to 3.
  const std::string name = std::string(kOfxImageClipPropRoI) + kOfxImageEffectSimpleSourceClipName;
  const Props out(out_args);
  out.Set(name.c_str(), whole.x1, 0);
  out.Set(name.c_str(), whole.y1, 1);
  out.Set(name.c_str(), whole.x2, 2);
  out.Set(name.c_str(), whole.y2, 3);
  return kOfxStatOK;
}

}  // namespace spumora::ofx
