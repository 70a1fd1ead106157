// Bilinear interpolation of a world at a 16.16 position, pixel (i, j) centred at (i, j);
// positions outside the world read its edge pixels.
#pragma once

#include "host/pf_types.h"

namespace minihost {

// The world must be non-empty. Integer depths weigh with 16-bit fractions and round to nearest,
// halves upward; float interpolates in double. Both give a constant image's colour exactly.
template <class Pixel>
void BilinearSample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, Pixel& out);

extern template void BilinearSample<PF_Pixel>(const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_Pixel&);
extern template void BilinearSample<PF_Pixel16>(const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_Pixel16&);
extern template void BilinearSample<PF_PixelFloat>(const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_PixelFloat&);

}  // namespace minihost
