#include "simulation/motion_blur.h"

#include <algorithm>
#include <cmath>

namespace spumora {

// One copy per two layer-space units of path, or per eight in draft quality. Like every constant
// that sets the look, these are fixed rather than derived: frames already rendered depend on them,
// and changing one moves every golden frame with motion blur. More copies smooth the streak and
// cost a bubble's drawing each.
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
  // The N + 1 copies share 1.2 of the bubble's opacity between N of them, so that where they
  // overlap the streak stays nearly as solid as the bubble at rest; a smaller factor gives
  // fainter trails. Fixed with the look, as above.
  return BlurPlan{step, 1.2 * step};
}

}  // namespace spumora
