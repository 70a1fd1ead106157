// The summed-area table of a host world, built once on first use and shared by every thread that
// samples the world until its pixels are declared changed.
#pragma once

#include "host/pf_types.h"
#include "minihost/sampling/area_table.h"

namespace minihost {

// Null when the host did not create `world`'s pixels. The table lives as long as the world and
// its pixels stay as they are; sampling a world while it is changed or destroyed is a caller's
// race in any case. The world's depth must be that of Pixel.
template <class Pixel>
const AreaTable<TableSumOf<Pixel>>* SharedAreaTable(const PF_EffectWorld& world);

extern template const AreaTable<TableSumOf<PF_Pixel>>* SharedAreaTable<PF_Pixel>(
    const PF_EffectWorld&);
extern template const AreaTable<TableSumOf<PF_Pixel16>>* SharedAreaTable<PF_Pixel16>(
    const PF_EffectWorld&);
extern template const AreaTable<TableSumOf<PF_PixelFloat>>* SharedAreaTable<PF_PixelFloat>(
    const PF_EffectWorld&);

}  // namespace minihost
