// Row access into a host world: rows are `rowbytes` apart, which may exceed width × pixel size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/pf_types.h"

namespace spumora {

template <class Pixel>
Pixel* PixelRow(PF_EffectWorld& world, int32_t y) {
  return reinterpret_cast<Pixel*>(static_cast<unsigned char*>(world.data) +
                                  ptrdiff_t{y} * world.rowbytes);
}

template <class Pixel>
const Pixel* PixelRow(const PF_EffectWorld& world, int32_t y) {
  return reinterpret_cast<const Pixel*>(static_cast<const unsigned char*>(world.data) +
                                        ptrdiff_t{y} * world.rowbytes);
}

}  // namespace spumora
