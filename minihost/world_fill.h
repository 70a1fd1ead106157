// Filling a rectangle of a host world with one colour, at the world's own depth.
#pragma once

#include "host/pf_types.h"

namespace minihost {

// `color` null means transparent black; `rect` null means the whole world. The rectangle is
// clipped to the world; row padding is never written. In a world the host made (World::Find)
// the fill drops the samplers' table and forgets the drawn extent; a clear of the whole world to
// transparent black while that extent is known zeroes only its rectangles, as the rest is zero
// already (the second frame's clear into a reused output costs the first frame's bubbles).
void FillWorld(PF_EffectWorld& world, const PF_Pixel* color, const PF_Rect* rect);

}  // namespace minihost
