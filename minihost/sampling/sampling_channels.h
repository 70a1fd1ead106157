// The stand-in host's view of a pixel for its samplers: the channels in memory order, the type
// their sums are kept in, and how a mean becomes a channel value again.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "host/pf_rows.h"
#include "host/pf_types.h"
#include "minihost/world.h"

namespace minihost {

template <class Pixel>
inline constexpr std::array kChannels{&Pixel::alpha, &Pixel::red, &Pixel::green, &Pixel::blue};

template <class Pixel>
struct SampleDepth;

// Integer means are rounded to the nearest value, halves upward; the means are never negative.
template <>
struct SampleDepth<PF_Pixel> {
  using Sum = int64_t;
  static constexpr Depth kDepth = Depth::k8;
  static uint8_t FromMean(double mean) { return static_cast<uint8_t>(std::floor(mean + 0.5)); }
};

template <>
struct SampleDepth<PF_Pixel16> {
  using Sum = int64_t;
  static constexpr Depth kDepth = Depth::k16;
  static uint16_t FromMean(double mean) { return static_cast<uint16_t>(std::floor(mean + 0.5)); }
};

template <>
struct SampleDepth<PF_PixelFloat> {
  using Sum = double;
  static constexpr Depth kDepth = Depth::k32;
  static float FromMean(double mean) { return static_cast<float>(mean); }
};

template <class Pixel>
using SumOf = typename SampleDepth<Pixel>::Sum;

template <class Pixel>
const Pixel& PixelAt(const PF_EffectWorld& world, int32_t x, int32_t y) {
  return pf::Row<Pixel>(world, y)[x];
}

}  // namespace minihost
