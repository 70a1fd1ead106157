// Moving a sample from one full value to another: round(v x to_full / from_full), clamped.
#pragma once

#include <cmath>

namespace imageio::detail {

// Halves round up (the values are never negative once clamped); NaN becomes 0.
inline double RescaleToInteger(double value, double from_full, double to_full, double largest) {
  const double scaled = std::round(value * to_full / from_full);
  if (!(scaled > 0.0)) return 0.0;
  return scaled < largest ? scaled : largest;
}

}  // namespace imageio::detail
