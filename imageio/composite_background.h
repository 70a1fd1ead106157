// Laying the effect's output over a background after the effect has run: the layer itself or a
// plain colour, with straight alpha, at the world's own depth.
#pragma once

#include <cstdint>

#include "minihost/world.h"

namespace imageio {

struct Rgb8 {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// `front` over `back`, in place; front pixel (x, y) lies over back pixel (x + back_x, y + back_y),
// and where that is outside `back` the background is transparent. Both worlds have one depth.
void CompositeOverWorld(minihost::World& front, const minihost::World& back, int32_t back_x = 0,
                        int32_t back_y = 0);
// The same for front rows `top` to `bottom` (exclusive) alone, for a frame laid over in row bands
// (each pixel depends only on itself and the one beneath it). The front's pixels are not marked
// changed: the caller does it once every band is done.
void CompositeRowsOverWorld(minihost::World& front, const minihost::World& back, int32_t top,
                            int32_t bottom, int32_t back_x = 0, int32_t back_y = 0);

// `front` over an opaque colour, in place; the result is opaque.
void CompositeOverColour(minihost::World& front, Rgb8 colour);

}  // namespace imageio
