// What the three pixel depths do differently: channel type, full value, sampling suite, and the
// few pixel operations whose arithmetic is not shared. Everything else is written once above it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "host/pf_suites.h"
#include "raster/exact_divide.h"

namespace spumora {

// Undefined on purpose: a pixel type without a specialisation does not compile.
template <class Pixel>
struct DepthTraits;

// 8-bit and 16-bit share their arithmetic; only the channel width and the full value differ.
template <class PixelT, class ChannelT, uint32_t kFullValue, class SuiteT>
struct IntegerDepth {
  using Pixel = PixelT;
  using Channel = ChannelT;
  using SamplingSuite = SuiteT;
  static constexpr uint32_t kFull = kFullValue;

  // Every real-to-channel conversion of the integer depths truncates toward zero.
  static Channel FromFloat(float v) { return static_cast<Channel>(v); }
  static Channel StoreAlpha(double v) { return static_cast<Channel>(v); }

  // Toward the full value by q, in 32-bit floats; q beyond 1 stops at the full value.
  static Channel Lighten(Channel c, float q) {
    const float qf = std::min(q, 1.0f);
    const float cf = static_cast<float>(c);
    return FromFloat((static_cast<float>(kFull) - cf) * qf + cf);
  }
};

template <>
struct DepthTraits<PF_Pixel> : IntegerDepth<PF_Pixel, uint8_t, 255, PF_Sampling8Suite1> {
  static bool SourceReplaces(Channel dst_alpha, Channel src_alpha) {
    return dst_alpha == 0 || src_alpha == kFull;
  }
  static bool SourceVanishes(Channel src_alpha) { return src_alpha == 0; }

  static PF_Pixel Blend(const PF_Pixel& src, const PF_Pixel& dst) {
    const int32_t a = dst.alpha;
    const int32_t b = src.alpha;
    const int32_t d = b * 255;
    const int32_t e = a * (255 - b);
    // One reciprocal for the three channels instead of three divisions; the quotients are exact.
    const ExactDivisor weight = MakeDivisor(uint32_t(d + e));
    const auto mix = [d, e, &weight](int32_t s, int32_t t) {
      return static_cast<uint8_t>(DivideExact(uint32_t(s * d + t * e), weight));
    };
    return PF_Pixel{static_cast<uint8_t>(a + b - a * b / 255), mix(src.red, dst.red),
                    mix(src.green, dst.green), mix(src.blue, dst.blue)};
  }
};

template <>
struct DepthTraits<PF_Pixel16> : IntegerDepth<PF_Pixel16, uint16_t, 32768, PF_Sampling16Suite1> {
  // A fully opaque source needs no case of its own: its weight e is 0, so Blend copies it.
  static bool SourceReplaces(Channel dst_alpha, Channel) { return dst_alpha == 0; }
  static bool SourceVanishes(Channel src_alpha) { return src_alpha == 0; }

  static PF_Pixel16 Blend(const PF_Pixel16& src, const PF_Pixel16& dst) {
    const uint32_t a = dst.alpha;
    const uint32_t b = src.alpha;
    const uint32_t e = ((32768u - b) * a) >> 15;
    const ExactDivisor weight = MakeDivisor(b + e);
    const auto mix = [b, e, &weight](uint32_t s, uint32_t t) {
      return static_cast<uint16_t>(DivideExact(s * b + t * e, weight));
    };
    return PF_Pixel16{static_cast<uint16_t>(a + b - ((a * b) >> 15)), mix(src.red, dst.red),
                      mix(src.green, dst.green), mix(src.blue, dst.blue)};
  }
};

template <>
struct DepthTraits<PF_PixelFloat> {
  using Pixel = PF_PixelFloat;
  using Channel = float;
  using SamplingSuite = PF_SamplingFloatSuite1;
  static constexpr float kFull = 1.0f;

  static Channel FromFloat(float v) { return v; }
  static Channel StoreAlpha(double v) { return static_cast<float>(v); }

  // Float colour is unbounded above, so it is raised by q rather than drawn toward full.
  static Channel Lighten(Channel c, float q) { return c + q; }

  static bool SourceReplaces(Channel dst_alpha, Channel) { return dst_alpha <= 0.0f; }
  static bool SourceVanishes(Channel src_alpha) { return src_alpha <= 0.0f; }

  static PF_PixelFloat Blend(const PF_PixelFloat& src, const PF_PixelFloat& dst) {
    const float a = dst.alpha;
    const float b = src.alpha;
    const float e = a * (1.0f - b);
    const float scale = 1.0f / (e + b);
    const auto mix = [b, e, scale](float s, float t) { return (t * e + s * b) * scale; };
    return PF_PixelFloat{(a + b) - a * b, mix(src.red, dst.red), mix(src.green, dst.green),
                         mix(src.blue, dst.blue)};
  }
};

}  // namespace spumora
