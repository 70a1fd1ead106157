// Folding of sample positions back into the layer, as mirrored copies of it laid edge to edge.
#pragma once

#include <cstdint>
#include <limits>

namespace spumora {

// v = period × P + rem with rem in [0, P). The period number is a 32-bit integer; odd periods,
// negative ones too, are the mirrored copies.
struct PeriodPosition {
  int32_t period;
  double rem;
};

// A point in the first period needs no division: there v / P is below 1 even when rounded
// (v < P bounds it by the double just below 1), so k is 0 and rem is v itself. P must be finite
// for that: 0 x P is 0 only then.
inline PeriodPosition SplitIntoPeriods(double v, double P) {
  if (v >= 0 && v < P && P <= std::numeric_limits<double>::max()) return PeriodPosition{0, v};
  int32_t k = static_cast<int32_t>(v / P);
  double rem = v - k * P;
  if (rem < 0) {
    rem = rem + P;
    k = k - 1;
  }
  return PeriodPosition{k, rem};
}

// v folded into [0, P] as mirrored copies of period 2P; P > 0.
inline double MirrorFold(double v, double P) {
  const PeriodPosition at = SplitIntoPeriods(v, P);
  return (at.period & 1) ? P - at.rem : at.rem;
}

// The fold of a metal sample whose box has radius r: split with the shortened period
// P_inner = P_max - 2r, shifted by r, then mirrored against P_max, in that order, so the box
// stays within [r, P_max - r]. r is in input pixels and the rest in layer space; the margin is
// exact only at full resolution with square pixels.
inline double MetalFold(double v, double P_inner, double r, double P_max) {
  const PeriodPosition at = SplitIntoPeriods(v, P_inner);
  const double rem = at.rem + r;
  return (at.period & 1) ? P_max - rem : rem;
}

}  // namespace spumora
