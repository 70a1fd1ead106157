// Shade: the shading of one sampled pixel, which may tint its colour and decides how strongly it
// is laid down. The alpha factor is formed in doubles; the colour changes use q as a float.
#pragma once

#include <algorithm>
#include <cstdint>

#include "params/params.h"
#include "raster/depth_traits.h"

namespace spumora {

template <class Pixel>
void LightenColour(Pixel& sample, float q) {
  using T = DepthTraits<Pixel>;
  sample.red = T::Lighten(sample.red, q);
  sample.green = T::Lighten(sample.green, q);
  sample.blue = T::Lighten(sample.blue, q);
}

template <class Pixel>
void DarkenColour(Pixel& sample, float q) {
  using T = DepthTraits<Pixel>;
  const float keep = 1.0f - std::min(q, 1.0f);
  sample.red = T::FromFloat(static_cast<float>(sample.red) * keep);
  sample.green = T::FromFloat(static_cast<float>(sample.green) * keep);
  sample.blue = T::FromFloat(static_cast<float>(sample.blue) * keep);
}

// q is the pixel's squared distance from the centre over the squared outer radius; m the
// caller's alpha multiplier. A shading value outside 1 to 5 shades like None.
template <class Pixel>
double Shade(Pixel& sample, double q, double m, ShadingType shading) {
  switch (shading) {
    case kShadingLighten:
      LightenColour(sample, static_cast<float>(q));
      return m;
    case kShadingDarken:
      DarkenColour(sample, static_cast<float>(q));
      return m;
    case kShadingFadeInwards:
      return q * q * m;
    case kShadingFadeOutwards:
      return (1.0 - q) * m;
    default:
      return m;
  }
}

}  // namespace spumora
