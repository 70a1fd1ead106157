/*
 * Decodes one bounded render from fuzzer bytes and paints the layer it runs on. The layer comes
 * first, since the settings take their depth and request rectangle from it; the controls follow,
 * then the cache, which is built from the settings' times. Every draw uses up the same provider,
 * so adding, removing or reordering one changes what existing inputs decode to. Two closing passes
 * draw nothing: they adjust the cache, the second-frame flag and the amount to limit the cost.
 * Pixels are hashed from a seed and their position, so an input spends no bytes on them.
 */
#include "fuzz/render_case.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace fuzz {
namespace {

using minihost::Depth;
using minihost::ParamValue;

constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();
constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
constexpr uint32_t kMaxUint = std::numeric_limits<uint32_t>::max();
constexpr int32_t kMaxLayerSide = 512;
// Layer frames a render may integrate from time 0; beyond this the cache is made to hold the
// frame before, as it does when a host renders frames in order.
constexpr double kMaxStepsFromZero = 500;
// Pixel visits a frame may cost: bubbles x copies x the pixels of a disc.
constexpr double kPixelBudget = 3e6;
// Charged in full for any shutter angle other than zero, however small.
constexpr double kMaxBlurCopies = 201;
// Caps the 16 x size term in BoundWork, which reaches it at size 20 (16 x 20 = 320) although sizes
// go up to 50.
constexpr double kMaxRadius = 320;

// An edge of the range (or a small, ordinary value) far more often than chance would pick one.
template <class T>
T Integer(FuzzedDataProvider& data, std::initializer_list<const T> edges, T small_lo, T small_hi,
          T lo = std::numeric_limits<T>::min(), T hi = std::numeric_limits<T>::max()) {
  // The three branches are about equally likely. When the bytes run out the provider returns the
  // low end of a range, so an exhausted input takes the first branch and the first edge in the
  // list. Edges are not checked against lo and hi, so callers must list values within them.
  switch (data.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      return data.PickValueInArray(edges);
    case 1:
      return data.ConsumeIntegralInRange<T>(small_lo, small_hi);
    default:
      return data.ConsumeIntegralInRange<T>(lo, hi);
  }
}

double Slider(FuzzedDataProvider& data, std::initializer_list<const double> edges, double lo,
              double hi) {
  if (data.ConsumeBool()) return data.PickValueInArray(edges);
  return data.ConsumeFloatingPointInRange<double>(lo, hi);
}

// Saturates instead of wrapping, so edges computed in 64 bits keep their order: kMinInt - 4
// becomes kMinInt.
int32_t Clamped(int64_t v) { return int32_t(std::clamp<int64_t>(v, kMinInt, kMaxInt)); }

LayerShape DecodeLayer(FuzzedDataProvider& data) {
  LayerShape layer;
  layer.depth = data.PickValueInArray({Depth::k8, Depth::k16, Depth::k32});
  layer.width = Integer<int32_t>(data, {0, 1, 2, kMaxLayerSide}, 1, 64, 0, kMaxLayerSide);
  layer.height = Integer<int32_t>(data, {0, 1, 2, kMaxLayerSide}, 1, 64, 0, kMaxLayerSide);
  // A host's world ends where an int32 can still name its right and bottom edges.
  const std::initializer_list<const int32_t> origins = {0,       -1,      1,         kMinInt,
                                                        kMaxInt, 1 << 30, -(1 << 30)};
  // The size must be decoded before this. With width 64 an origin of kMaxInt moves back to
  // 2147483583, which puts the right edge exactly on kMaxInt.
  layer.origin_x = std::min(Integer<int32_t>(data, origins, -600, 600), kMaxInt - layer.width);
  layer.origin_y = std::min(Integer<int32_t>(data, origins, -600, 600), kMaxInt - layer.height);
  layer.pattern_seed = data.ConsumeIntegral<uint32_t>();
  layer.float_specials = data.ConsumeBool();
  return layer;
}

// From 1/1 to 1/8. About one time in fifty each part is replaced by zero, so 0/n, 1/0 and 0/0 all
// occur and BoundWork has to cope with them.
PF_RationalScale Downsample(FuzzedDataProvider& data) {
  PF_RationalScale scale{1, data.ConsumeIntegralInRange<uint32_t>(1, 8)};
  if (data.ConsumeProbability<double>() < 0.02) scale.num = 0;
  if (data.ConsumeProbability<double>() < 0.02) scale.den = 0;
  return scale;
}

PF_RationalScale PixelAspect(FuzzedDataProvider& data) {
  PF_RationalScale aspect{data.ConsumeIntegralInRange<int32_t>(1, 10),
                          data.ConsumeIntegralInRange<uint32_t>(1, 10)};
  if (data.ConsumeProbability<double>() < 0.02) aspect.num = 0;
  if (data.ConsumeProbability<double>() < 0.02) aspect.den = 0;
  return aspect;
}

// Empty, inside the layer, beyond it, or anywhere at all, in output pixels.
std::optional<PF_Rect> Request(FuzzedDataProvider& data, const LayerShape& layer) {
  // Held in 64 bits because the origin may be kMinInt or lie close to kMaxInt, where the margin of
  // 4 and the gaps below would overflow an int32.
  const int64_t left = layer.origin_x, top = layer.origin_y;
  const int64_t right = left + layer.width, bottom = top + layer.height;
  auto within = [&](int64_t lo, int64_t hi) {
    return data.ConsumeIntegralInRange<int64_t>(lo - 4, hi + 4);
  };
  switch (data.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      return std::nullopt;
    // The right edge lies 0 to 3 pixels left of the left edge, so the rectangle is empty or
    // inverted while its height is normally 5.
    case 1: {
      const int64_t x = within(left, right), y = within(top, bottom);
      return PF_Rect{Clamped(x), Clamped(y),
                     Clamped(x - data.ConsumeIntegralInRange<int64_t>(0, 3)), Clamped(y + 5)};
    }
    case 2:
      // Opposite edges are drawn independently, so this may also come out inverted. Braced
      // initialisation evaluates left to right, which fixes the order of the four draws.
      return PF_Rect{Clamped(within(left, right)), Clamped(within(top, bottom)),
                     Clamped(within(left, right)), Clamped(within(top, bottom))};
    // A gap of 0 starts right at the layer's right edge. For a layer ending at kMaxInt both sides
    // clamp to kMaxInt and the rectangle has no width.
    case 3: {
      const int64_t gap = data.ConsumeIntegralInRange<int64_t>(0, 1000);
      return PF_Rect{Clamped(right + gap), Clamped(top), Clamped(right + gap + 50),
                     Clamped(bottom)};
    }
    default:
      return PF_Rect{data.ConsumeIntegral<int32_t>(), data.ConsumeIntegral<int32_t>(),
                     data.ConsumeIntegral<int32_t>(), data.ConsumeIntegral<int32_t>()};
  }
}

minihost::RenderSettings DecodeSettings(FuzzedDataProvider& data, const LayerShape& layer) {
  minihost::RenderSettings s;
  // Shared with the layer, so the render is asked for at the depth its pixels are stored in.
  s.depth = layer.depth;
  s.legacy = data.ConsumeBool();
  s.current_time =
      Integer<int32_t>(data, {kMinInt, -1, 0, 1, 2, 49, kMaxInt - 1, kMaxInt}, -20, 1000);
  s.time_step = Integer<int32_t>(data, {0, 1, -1, 2, kMaxInt}, -10, 100);
  s.local_time_step = Integer<int32_t>(data, {0, 1, 2, -1, 100, kMaxInt, kMinInt}, -10, 100);
  s.time_scale = Integer<uint32_t>(data, {0, 1, 24, 25, 30000, kMaxUint}, 1, 100000);
  // The last two arguments narrow the third branch too; without them it would range over the whole
  // of int32.
  s.shutter_angle = Integer<int32_t>(data, {0, 1, 32768, 65536, 131072}, 0, 131072, 0, 131072);
  s.high_quality = data.ConsumeBool();
  s.downsample_x = Downsample(data);
  s.downsample_y = Downsample(data);
  s.pixel_aspect_ratio = PixelAspect(data);
  s.offer_world_suite = data.ConsumeProbability<double>() > 0.05;
  s.request = Request(data, layer);
  return s;
}

// A constant, or two keyframes at layer frames, linear between them.
ParamValue Animated(FuzzedDataProvider& data, std::initializer_list<const double> edges, double lo,
                    double hi) {
  const double first = Slider(data, edges, lo, hi);
  if (!data.ConsumeBool()) return ParamValue::Constant(first);
  const double frame = data.ConsumeIntegralInRange<int32_t>(-100, 1000);
  // At least one frame after the first key, so the keys stay in ascending order and never
  // coincide.
  const double later = frame + data.ConsumeIntegralInRange<int32_t>(1, 200);
  return ParamValue{{{frame, first}, {later, Slider(data, edges, lo, hi)}}};
}

// Slot k is set as parameter k + 1. Slots 0 and 4 must stay constant, because BoundWork reads and
// limits only their first key.
Controls DecodeControls(FuzzedDataProvider& data) {
  Controls c;
  c.values[0] = ParamValue::Constant(Slider(data, {0, 0.5, 1, 2.9, 32, 33, 5000}, 0, 5000));
  c.values[1] = Animated(data, {-30, 0, 1, 30}, -30, 30);
  c.values[2] = Animated(data, {0, 10, 600}, 0, 600);
  c.values[3] = Animated(data, {0, 1, 50}, 0, 50);
  c.values[4] = ParamValue::Constant(Slider(data, {1, 4, 50}, 1, 50));
  c.values[5] = ParamValue::Constant(data.ConsumeIntegralInRange<int32_t>(1, 2));
  c.values[6] = ParamValue::Constant(data.ConsumeIntegralInRange<int32_t>(1, 5));
  return c;
}

// Fresh, one layer frame behind, or whatever an earlier frame may have left.
std::optional<spumora::BubbleCache> DecodeCache(FuzzedDataProvider& data,
                                                const minihost::RenderSettings& s) {
  const int64_t before = int64_t(s.current_time) - s.local_time_step;
  switch (data.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      return std::nullopt;
    case 1:
      // The time before may be negative or overflow an int32, as with current_time kMinInt or a
      // negative step from kMaxInt; such a time cannot be stored as intended, so the cache is left
      // out.
      if (before < 0 || before > kMaxInt) return std::nullopt;
      return spumora::BubbleCache{int32_t(before),
                                  data.ConsumeFloatingPointInRange<double>(-1e15, 1e15),
                                  data.ConsumeFloatingPointInRange<double>(0, 1e15)};
    default:
      return spumora::BubbleCache{data.ConsumeIntegral<int32_t>(),
                                  data.ConsumeFloatingPointInRange<double>(-1e15, 1e15),
                                  data.ConsumeFloatingPointInRange<double>(0, 1e15)};
  }
}

// Zero stands for times and steps counted as costing nothing. A negative step gives a count of
// zero or less, which stays under the limit as well.
double LayerFramesFromZero(int64_t T, const minihost::RenderSettings& s) {
  if (T < 0 || s.local_time_step == 0 || s.time_scale == 0) return 0;
  return double(T) / double(s.local_time_step);
}

// A recomputation from time 0 costs four host calls per layer frame; far from 0 the frame is
// reached from the one before instead.
void BoundIntegration(RenderCase& c) {
  const minihost::RenderSettings& s = c.settings;
  const bool follows = c.cache && int64_t(c.cache->cached_time) >= 0 &&
                       int64_t(c.cache->cached_time) + s.local_time_step == s.current_time;
  // At time 1000 with step 1 the count is 1000, over 500, so the cache is set to time 999. The
  // cast fits: a count above 500 means the step is positive and smaller than the time.
  if (!follows && LayerFramesFromZero(s.current_time, s) > kMaxStepsFromZero) {
    c.cache = spumora::BubbleCache{int32_t(int64_t(s.current_time) - s.local_time_step), 0.0, 0.0};
  }
  // The next frame recomputes from 0 when the first one stopped before writing the cache.
  const int64_t next = int64_t(s.current_time) + s.local_time_step;
  // Judged as if no cache existed: at time 500 with step 1 the first frame may start fresh, but
  // the next, at 501, is dropped. The int32 limits matter because the caller adds the step to
  // current_time in 32 bits.
  if (LayerFramesFromZero(next, s) > kMaxStepsFromZero || next > kMaxInt || next < kMinInt) {
    c.render_next_frame = false;
  }
}

// Divides as doubles, so a zero denominator yields infinity or NaN rather than an integer division
// trap.
double Ratio(const PF_RationalScale& r) { return double(r.num) / double(r.den); }

// Fewer bubbles when the frame would otherwise take too long: each one costs at most its disc,
// clipped to the output, once per motion-blur copy.
void BoundWork(RenderCase& c) {
  const minihost::RenderSettings& s = c.settings;
  const double sx = Ratio(s.downsample_x) / Ratio(s.pixel_aspect_ratio);
  const double sy = Ratio(s.downsample_y);
  const double avg = (1 / sx + 1 / sy) / 2;
  const double size = c.controls.values[4].keys.front().value;
  const double r = std::min(kMaxRadius, 16 * size) + avg;
  const double area = double(c.layer.width) * double(c.layer.height);
  // The disc's bounding box in output pixels. At full scale with square pixels and size 4, r is 64
  // + 1 = 65 and the box is 133 x 133 = 17689.
  double disc = (2 * r * sx + 3) * (2 * r * sy + 3);
  // Written as a negation so that NaN, which zero scales can produce, also falls back to the whole
  // layer; disc >= area would let it through.
  if (!(disc < area)) disc = area;
  const double copies = s.shutter_angle != 0 ? kMaxBlurCopies : 1;
  double& amount = c.controls.values[0].keys.front().value;
  const double per_bubble = std::max(disc * copies, 1.0);
  // On a 64 x 64 layer without blur a disc costs at most 4096, so an amount of 5000 drops to 732.
  // Large blurred layers can drop to 0.
  if (amount * per_bubble > kPixelBudget) amount = std::floor(kPixelBudget / per_bubble);
}

std::optional<minihost::FaultPlan> DecodeFault(FuzzedDataProvider& data) {
  if (data.ConsumeProbability<double>() > 0.25) return std::nullopt;
  using minihost::HostCall;
  const HostCall call = data.PickValueInArray(
      {HostCall::kCheckoutParam, HostCall::kCheckinParam, HostCall::kProgress, HostCall::kFill,
       HostCall::kAcquireSuite, HostCall::kReleaseSuite, HostCall::kGetPixelFormat,
       HostCall::kCheckoutLayer, HostCall::kCheckoutLayerPixels, HostCall::kCheckoutOutput});
  const int nth = data.ConsumeIntegralInRange<int>(0, 24);
  const PF_Err code = Integer<int32_t>(data, {0, 4, 512, 516, -1}, -10, 10);
  // Only a suite or a world can be withheld; any other call that answered success having done
  // nothing would be a host lying about its work.
  const bool can_give_nothing = call == HostCall::kAcquireSuite ||
                                call == HostCall::kCheckoutLayerPixels ||
                                call == HostCall::kCheckoutOutput;
  // The extra bool is drawn only for calls that can give nothing, so other calls use up no byte
  // for it.
  return minihost::FaultPlan{call, nth, code, can_give_nothing && data.ConsumeBool()};
}

// Xor-shifts and odd multipliers are each reversible, so different inputs never collide, while
// small changes in position spread over the whole word.
uint32_t Mix(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  return v ^ (v >> 16);
}

float FloatChannel(uint32_t bits, bool specials) {
  // About one channel in sixteen is special: the low four bits decide and the next three choose,
  // so 0x30 gives entry 3, -1.0.
  if (specials && (bits & 0xF) == 0) {
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         -1.0f,
                         1e30f,
                         1e-40f,
                         -0.0f,
                         65504.0f};
    return odd[(bits >> 4) & 7];
  }
  // The top 24 bits fit a float exactly and give 0 to just under 2, so about half the channels
  // exceed 1.0.
  return float(bits >> 8) / float(1 << 23);
}

template <class Pixel>
void Paint(minihost::World& world, const LayerShape& shape) {
  for (int32_t y = 0; y < world.height(); ++y) {
    for (int32_t x = 0; x < world.width(); ++x) {
      uint32_t h = Mix(shape.pattern_seed ^ Mix(uint32_t(x) * 0x9E3779B9u + uint32_t(y)));
      auto channel = [&] {
        // Each channel continues the hash of the one before, so the order of the assignments below
        // is part of the pattern.
        h = Mix(h + 0x632BE5ABu);
        if constexpr (sizeof(Pixel{}.alpha) == 4) {
          return FloatChannel(h, shape.float_specials);
        } else if constexpr (sizeof(Pixel{}.alpha) == 2) {
          // Modulo 32769 keeps 32768, full scale in 16-bit After Effects pixels, within reach.
          return uint16_t(h % 32769);
        } else {
          return uint8_t(h);
        }
      };
      Pixel& p = world.at<Pixel>(x, y);
      p.alpha = channel();
      p.red = channel();
      p.green = channel();
      p.blue = channel();
    }
  }
}

}  // namespace

RenderCase DecodeRenderCase(FuzzedDataProvider& data) {
  RenderCase c;
  c.layer = DecodeLayer(data);
  c.settings = DecodeSettings(data, c.layer);
  c.controls = DecodeControls(data);
  c.cache = DecodeCache(data, c.settings);
  c.stop_at_progress = Integer<int32_t>(data, {0, 1, 2}, 0, 200, 0, 1000);
  c.fault = DecodeFault(data);
  c.render_next_frame = data.ConsumeBool();
  // Runs after the cache and render_next_frame are decoded, since it may overwrite both.
  BoundIntegration(c);
  BoundWork(c);
  return c;
}

minihost::World MakeLayer(const LayerShape& shape) {
  minihost::World world(shape.depth, shape.width, shape.height, shape.origin_x, shape.origin_y);
  // The pixel type must match the world's depth, because Paint writes through at<Pixel> and picks
  // its channel range from the type's size.
  switch (shape.depth) {
    case Depth::k8:
      Paint<PF_Pixel>(world, shape);
      break;
    case Depth::k16:
      Paint<PF_Pixel16>(world, shape);
      break;
    case Depth::k32:
      Paint<PF_PixelFloat>(world, shape);
      break;
  }
  world.MarkPixelsChanged();
  return world;
}

}  // namespace fuzz
