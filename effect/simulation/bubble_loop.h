// The frame's bubbles in generation order: each one placed, culled, drawn once or as its
// motion-blur copies, with progress reported at bubbles 1, 33, 65, ... when they are visible.
// Later bubbles are composited over earlier ones; there is no sorting by depth.
#pragma once

#include <cmath>
#include <cstdint>

#include "host/pf_interface.h"
#include "simulation/bubble_placement.h"
#include "simulation/bubble_visibility.h"
#include "simulation/motion_blur.h"

namespace spumora {

struct BubbleLoopInput {
  BubbleField field;
  double amount;
  PF_Fixed shutter_angle;                     // 0: no motion blur
  double density;                             // motion-blur copies per layer-space unit of path
  const FieldVariation* variation = nullptr;  // the look suite's, when it changes the field
};

// The host's arithmetic, used where the bubbles must move exactly as the host computes.
struct HostMath {
  double (*cos)(double);
  double (*sqrt)(double);
};

inline bool ReportsProgress(int32_t k) { return (k & 31) == 1; }

// draw(const BubbleCopy&) draws one copy; progress(k, total) returns the host's answer, and a
// non-zero answer ends the loop and is returned.
template <class Draw, class Progress>
PF_Err RunBubbleLoop(const BubbleLoopInput& in, const HostMath& math, Draw&& draw,
                     Progress&& progress) {
  const double wmax = std::trunc(in.field.Ws);
  const double hmax = std::trunc(in.field.Hs);
  // Bubble Amount is a 16.16 value, so its whole part always fits an int32.
  const int32_t total = int32_t(std::trunc(in.amount));
  BubbleRng rng;
  for (int32_t k = 1; in.amount >= k; ++k) {
    const BubblePlacement p = in.variation
                                  ? PlaceBubbleWithLook(rng, k, in.field, *in.variation, math.cos)
                                  : PlaceBubble(rng, in.field, math.cos);
    if (!IsBubbleVisible(wmax, hmax, p.r, p.xc, p.yc)) continue;
    if (in.shutter_angle == 0) {
      draw(BubbleCopy{p.r, p.xc, p.yc, 1.0});
    } else {
      const double L = BlurLength(p, in.density, math.sqrt);
      DrawBlurCopies(p, PlanBlurCopies(L), draw);
    }
    if (ReportsProgress(k)) {
      const PF_Err err = progress(k, total);
      if (err != PF_Err_NONE) return err;
    }
  }
  return PF_Err_NONE;
}

}  // namespace spumora
