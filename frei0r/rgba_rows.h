// Frames between frei0r's layout and the effect's worlds. frei0r hands a frame as packed rows of
// width x 4 bytes, red, green, blue, alpha, top row first, with straight alpha; an 8-bit world
// holds alpha, red, green, blue per pixel, straight too, in rows of its own stride.
#pragma once

#include <cstdint>

#include "minihost/world.h"

namespace spumora::frei0r {

// The world must be 8-bit and of the frame's size.
void CopyRgbaToWorld(const uint8_t* rgba, minihost::World& world);
void CopyWorldToRgba(const minihost::World& world, uint8_t* rgba);

}  // namespace spumora::frei0r
