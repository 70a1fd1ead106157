// The folds return a point of the first period without dividing; around the ends of that period
// they must still agree with the division they skip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "raster/mirror_fold.h"

namespace spumora {
namespace {

// The folds written with the division for every point.
double DividedMirrorFold(double v, double P) {
  int32_t k = static_cast<int32_t>(v / P);
  double rem = v - k * P;
  if (rem < 0) {
    rem = rem + P;
    k = k - 1;
  }
  return (k & 1) ? P - rem : rem;
}

double DividedMetalFold(double v, double P_inner, double r, double P_max) {
  int32_t k = static_cast<int32_t>(v / P_inner);
  double rem = v - k * P_inner;
  if (rem < 0) {
    rem = rem + P_inner;
    k = k - 1;
  }
  rem = rem + r;
  return (k & 1) ? P_max - rem : rem;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(FoldFirstPeriod, AgreesWithTheDivisionAroundThePeriodsEnds) {
  const double periods[] = {0.75, 1.0, 3.0, 99.0, 1919.0, 1e-300, 4.9e-324, 1e300};
  for (const double P : periods) {
    const double below_end = std::nextafter(P, 0.0);
    const double points[] = {0.0,
                             -0.0,
                             std::nextafter(0.0, 1.0),
                             std::nextafter(0.0, -1.0),
                             P / 2,
                             below_end,
                             P,
                             std::nextafter(P, 2 * P),
                             -below_end,
                             2 * P - below_end};
    for (const double v : points) {
      EXPECT_TRUE(SameBits(MirrorFold(v, P), DividedMirrorFold(v, P))) << v << " in period " << P;
      EXPECT_TRUE(SameBits(MetalFold(v, P, 0.25, P + 0.5), DividedMetalFold(v, P, 0.25, P + 0.5)))
          << v << " in period " << P;
    }
  }
}

TEST(FoldFirstPeriod, AnInfinitePeriodIsDividedAsBefore) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::isnan(MirrorFold(5.0, inf)));
  EXPECT_TRUE(std::isnan(DividedMirrorFold(5.0, inf)));
}

}  // namespace
}  // namespace spumora
