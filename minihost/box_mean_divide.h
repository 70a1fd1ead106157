// A box mean's division of its channel totals by the box's extent, as one reciprocal and a
// multiplication per channel, with the result of the plain division every time.
#pragma once

#include <cmath>
#include <cstdint>

#include "minihost/sampling_channels.h"

namespace minihost {

// The integer depths round the mean total / extent to nearest with halves upward:
// floor(fl(total / extent) + 0.5). total * fl(1 / extent) differs from fl(total / extent) by at
// most three units in the last place, below 2^-34 for a mean up to 65535, and the addition of 0.5
// rounds both within 2^-36 of the exact sums; so while total * reciprocal + 0.5 lies more than
// kRoundingMargin from an integer, both sides of the floor agree. Within the margin (a mean at or
// next to a half, as exact halves are) the plain division decides.
inline constexpr double kRoundingMargin = 1.0 / (1 << 24);

// The guesses are positive and below 2^31, so truncation is their floor.
inline double FloorOfGuess(double guess) { return double(int32_t(guess)); }

inline bool ClearOfRounding(double sum_plus_half) {
  const double fraction = sum_plus_half - FloorOfGuess(sum_plus_half);
  return fraction > kRoundingMargin && fraction < 1 - kRoundingMargin;
}

template <class Pixel>
auto MeanChannel(double total, double extent, double reciprocal) {
  using Depth = SampleDepth<Pixel>;
  if constexpr (std::is_floating_point_v<typename Depth::Sum>) {
    (void)reciprocal;
    return Depth::FromMean(total / extent);
  } else {
    const double guess = total * reciprocal + 0.5;
    if (ClearOfRounding(guess)) return decltype(Depth::FromMean(0.0))(FloorOfGuess(guess));
    return Depth::FromMean(total / extent);
  }
}

// The four channel totals' means as the pixel, the same as FromMean(total / extent) per channel.
template <class Pixel>
Pixel MeanPixel(double alpha, double red, double green, double blue, double extent) {
  const double reciprocal = 1 / extent;
  return Pixel{
      MeanChannel<Pixel>(alpha, extent, reciprocal), MeanChannel<Pixel>(red, extent, reciprocal),
      MeanChannel<Pixel>(green, extent, reciprocal), MeanChannel<Pixel>(blue, extent, reciprocal)};
}

}  // namespace minihost
