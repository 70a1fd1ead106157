#include "simulation/render_bubbles.h"

// Placeholder until the bubble field lands: the frame is cleared and nothing is drawn.
template <class Pixel>
PF_Err RenderBubbles(RenderContext& context) {
  return context.in_data.utils->fill(context.in_data.effect_ref, nullptr, nullptr, context.output);
}

template PF_Err RenderBubbles<PF_Pixel>(RenderContext&);
template PF_Err RenderBubbles<PF_Pixel16>(RenderContext&);
template PF_Err RenderBubbles<PF_PixelFloat>(RenderContext&);
