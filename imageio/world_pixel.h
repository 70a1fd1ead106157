// What differs between the host's three pixel types for the renderer's own pixel work: the
// channel type, the full value, and how a real value becomes a channel. Everything else is
// written once and given the pixel type; an unsupported type does not compile.
#pragma once

#include <cstdint>
#include <utility>

#include "bridge/sample_scale.h"
#include "host/pf_types.h"
#include "imageio/image_io.h"
#include "minihost/world.h"

namespace imageio {

template <class Pixel>
struct WorldPixel;

// Integer channels round half up and clamp to 0..FULL.
template <class Channel, int Full, minihost::Depth WorldDepth>
struct IntegerWorldPixel {
  using Scale = spumora::bridge::IntegerScale<Channel, Full>;
  static constexpr minihost::Depth kDepth = WorldDepth;
  static constexpr double kFull = Full;
  static Channel FromReal(double value) {
    return Channel(spumora::bridge::RescaleToInteger(value, 1.0, 1.0, kFull));
  }
};

template <>
struct WorldPixel<PF_Pixel> : IntegerWorldPixel<uint8_t, 255, minihost::Depth::k8> {};
template <>
struct WorldPixel<PF_Pixel16> : IntegerWorldPixel<uint16_t, 32768, minihost::Depth::k16> {};

// Float channels take the value as it is, above 1.0 too.
template <>
struct WorldPixel<PF_PixelFloat> {
  using Scale = spumora::bridge::FloatScale;
  static constexpr minihost::Depth kDepth = minihost::Depth::k32;
  static constexpr double kFull = 1.0;
  static float FromReal(double value) { return float(value); }
};

using minihost::WithPixelType;

// The one place a file's sample type becomes a scale: calls `work` with a value of it.
template <class Work>
decltype(auto) WithSampleScale(SampleType sample, Work&& work) {
  switch (sample) {
    case SampleType::kU16:
      return std::forward<Work>(work)(spumora::bridge::U16Scale{});
    case SampleType::kF32:
      return std::forward<Work>(work)(spumora::bridge::FloatScale{});
    case SampleType::kU8:
      break;
  }
  return std::forward<Work>(work)(spumora::bridge::U8Scale{});
}

}  // namespace imageio
