// The frame's scales between layer space (full-resolution, square-pixel layer coordinates) and
// output pixels, and what follows from them: the layer's extent, its centre relative to the
// output world, and the rasteriser's FrameGeometry.
#pragma once

#include "host/pf_records.h"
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

// The render's resolution as the host states it.
struct FrameResolution {
  PF_RationalScale downsample_x;
  PF_RationalScale downsample_y;
  PF_RationalScale pixel_aspect;
};

FrameScales FrameScalesOf(const FrameResolution& resolution, const PF_EffectWorld& input);
LayerCentre LayerCentreOf(const FrameScales& scales, const PF_EffectWorld& input,
                          const PF_EffectWorld& output);
FrameGeometry GeometryOf(const FrameScales& scales);

}  // namespace spumora
