// Row addressing in a world, shared by the effect and the tools: rows are `rowbytes` apart, which
// may exceed width x pixel size. Element may be a pixel type or a byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/pf_types.h"

namespace pf {

template <class Element>
Element* Row(PF_EffectWorld& world, int32_t y) {
  return reinterpret_cast<Element*>(static_cast<unsigned char*>(world.data) +
                                    ptrdiff_t{y} * world.rowbytes);
}

template <class Element>
const Element* Row(const PF_EffectWorld& world, int32_t y) {
  return reinterpret_cast<const Element*>(static_cast<const unsigned char*>(world.data) +
                                          ptrdiff_t{y} * world.rowbytes);
}

}  // namespace pf
