// Culling: a bubble is drawn only when its bounding square reaches the layer-sized rectangle at
// the output world's top-left corner (touching an edge counts).
#pragma once

namespace spumora {

// wmax and hmax are the layer's extent in layer space, already truncated toward zero.
bool IsBubbleVisible(double wmax, double hmax, double r, double xc, double yc);

}  // namespace spumora
