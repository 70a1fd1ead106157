// The frame's scales between layer space (full-resolution, square-pixel layer coordinates) and
// output pixels, and what follows from them: the layer's extent, its centre relative to the
// output world, and the rasteriser's FrameGeometry.
#pragma once

#include "host/pf_interface.h"
#include "raster/frame_geometry.h"

namespace spumora {

struct FrameScales {
  double sx;  // output pixels per layer-space unit, horizontally
  double lx;  // layer-space units per output pixel, horizontally
  double Ws;  // the input layer's width in layer space
  double sy;
  double ly;
  double Hs;
  double avg;  // mean of lx and ly
};

// The layer's centre in layer space, measured from the output world's top-left corner.
struct LayerCentre {
  double U;
  double V;
};

FrameScales FrameScalesOf(const PF_InData& in_data, const PF_EffectWorld& input);
LayerCentre LayerCentreOf(const FrameScales& scales, const PF_EffectWorld& input,
                          const PF_EffectWorld& output);
FrameGeometry GeometryOf(const FrameScales& scales);

}  // namespace spumora
