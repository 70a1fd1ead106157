// The built-in layer used when no input is given: smooth gradients, a grid, a checker patch,
// discs and a ring, a grey ramp and colour bars, so that the lenses' inversion and the metal blur
// are plain to see. Opaque and computed in integers alone, so every platform draws the same card.
#pragma once

#include <cstdint>

#include "minihost/world.h"

namespace imageio {

// `threads` draw bands of rows at once (the browser build has none to spare: 1).
minihost::World MakeTestCard(int32_t width, int32_t height, minihost::Depth depth, int threads = 1);

}  // namespace imageio
