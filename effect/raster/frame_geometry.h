// The seven per-frame numbers the rasteriser needs, built once per frame by the simulation.
#pragma once

namespace spumora {

struct FrameGeometry {
  double avg;       // mean of lx and ly: mean pixel size in layer space
  double lx;        // layer-space units per output pixel, horizontally
  double ly;        // and vertically
  double sx;        // output pixels per layer-space unit, horizontally
  double sy;        // and vertically
  double sx_fixed;  // sx * 65536
  double sy_fixed;  // sy * 65536
};

}  // namespace spumora
