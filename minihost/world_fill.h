// Filling a rectangle of a host world with one colour, at the world's own depth.
#pragma once

#include "host/pf_types.h"

namespace minihost {

// `color` null means transparent black; `rect` null means the whole world. The rectangle is
// clipped to the world; row padding is never written.
void FillWorld(PF_EffectWorld& world, const PF_Pixel* color, const PF_Rect* rect);

}  // namespace minihost
