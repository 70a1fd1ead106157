#include "simulation/motion_blur.h"

#include <algorithm>
#include <cmath>

namespace spumora {

double BlurDensity(bool high_quality) { return high_quality ? 0.5 : 0.125; }

double BlurLength(const BubblePlacement& p, double density, double (*sqrt)(double)) {
  const double dx = p.xe - p.xc;
  const double dy = p.ye - p.yc;
  return sqrt(dx * dx + dy * dy) * density;
}

BlurPlan PlanBlurCopies(double L) {
  if (!(L > 1.0)) return BlurPlan{1.0, 1.0};
  // Capped while still a double, so that no path length, however long, becomes an integer
  // out of range.
  const double N = std::min(std::floor(L) + 1.0, double(kMaxBlurIntervals));
  const double step = 1.0 / N;
  return BlurPlan{step, 1.2 * step};
}

}  // namespace spumora
