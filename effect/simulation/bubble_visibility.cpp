/*
 * Rejects a bubble whose bounding square lies wholly beyond one edge of the rectangle.
 */
#include "simulation/bubble_visibility.h"

namespace spumora {

bool IsBubbleVisible(double wmax, double hmax, double r, double xc, double yc) {
  return !(xc + r < 0.0 || yc + r < 0.0 || xc - r > wmax || yc - r > hmax);
}

}  // namespace spumora
