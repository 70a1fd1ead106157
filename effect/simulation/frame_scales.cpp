#include "simulation/frame_scales.h"

#include "host/pf_fixed.h"

namespace spumora {

namespace {

double Ratio(const PF_RationalScale& scale) { return double(scale.num) / double(scale.den); }

// den / num: the inverse ratio, formed directly rather than as 1 / Ratio.
double InverseRatio(const PF_RationalScale& scale) { return double(scale.den) / double(scale.num); }

}  // namespace

FrameScales FrameScalesOf(const FrameResolution& resolution, const PF_EffectWorld& input) {
  FrameScales s{};
  s.sx = Ratio(resolution.downsample_x) * InverseRatio(resolution.pixel_aspect);
  s.lx = 1.0 / s.sx;
  s.Ws = input.width * s.lx;
  s.sy = Ratio(resolution.downsample_y);
  s.ly = 1.0 / s.sy;
  s.Hs = input.height * s.ly;
  s.avg = (s.lx + s.ly) / 2.0;
  return s;
}

LayerCentre LayerCentreOf(const FrameScales& scales, const PF_EffectWorld& input,
                          const PF_EffectWorld& output) {
  // The origin difference is taken in doubles: two int32 origins can differ by more than int32.
  const double offset_x = double(output.origin_x) - double(input.origin_x);
  const double offset_y = double(output.origin_y) - double(input.origin_y);
  return LayerCentre{scales.Ws / 2.0 - offset_x * scales.lx,
                     scales.Hs / 2.0 - offset_y * scales.ly};
}

FrameGeometry GeometryOf(const FrameScales& scales) {
  return FrameGeometry{scales.avg,
                       scales.lx,
                       scales.ly,
                       scales.sx,
                       scales.sy,
                       scales.sx * pf::kFixedOne,
                       scales.sy * pf::kFixedOne};
}

}  // namespace spumora
