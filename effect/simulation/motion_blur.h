// Motion blur: copies of a bubble spread evenly from its centre at the frame time to its centre
// at the end of the shutter, both ends included, sharing the bubble's opacity between them.
#pragma once

#include "raster/bubble_copy.h"
#include "simulation/bubble_placement.h"

namespace spumora {

struct BlurPlan {
  double step;  // distance between copies along the path, as a share of it
  double m;     // alpha multiplier of every copy
};

// At most 201 copies of one bubble, however long its path: bounds a frame's cost.
inline constexpr int kMaxBlurIntervals = 200;
// Slightly above 1 so that the copy at the end survives the rounding of the summed steps.
inline constexpr double kBlurPathEnd = 1.0001;

// Copies per layer-space unit of path: fewer in draft quality.
double BlurDensity(bool high_quality);
// The path length in copies; `sqrt` is the host's.
double BlurLength(const BubblePlacement& p, double density, double (*sqrt)(double));
BlurPlan PlanBlurCopies(double L);

// Calls draw(const BubbleCopy&) for each copy in order along the path.
template <class Draw>
void DrawBlurCopies(const BubblePlacement& p, const BlurPlan& plan, Draw&& draw) {
  const double dx = p.xe - p.xc;
  const double dy = p.ye - p.yc;
  for (double s = 0.0; s < kBlurPathEnd; s += plan.step) {
    draw(BubbleCopy{p.r, p.xc + s * dx, p.yc + s * dy, plan.m});
  }
}

}  // namespace spumora
