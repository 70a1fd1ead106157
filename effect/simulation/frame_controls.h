// The controls one frame reads at its own time.
#pragma once

#include <cstdint>

#include "host/pf_interface.h"
#include "raster/bubble_copy.h"

namespace spumora {

struct FrameControls {
  double amount;     // bubble k is drawn while amount >= k
  double amplitude;  // wobble swing, layer-space units
  double size8;      // base radius, layer-space units
  BubbleLook look;
};

// Sliders first (amount, amplitude, size), then the two pop-ups, at the frame's time.
FrameControls ReadFrameControls(PF_InData& in_data);

}  // namespace spumora
