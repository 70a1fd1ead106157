// CompositeOver: a prepared sample laid over an output pixel, with straight (not premultiplied)
// colour. The case analysis is shared; the blend arithmetic is the depth's own.
#pragma once

#include "raster/depth_traits.h"

namespace spumora {

// out is usually dst itself, so both alphas are read and the blend is formed in full before
// anything is written. Always inlined: it is the last step of every pixel DrawBubble draws, and a
// call would pass the sample through memory.
template <class Pixel>
[[gnu::always_inline]] inline void CompositeOver(const Pixel& src, const Pixel& dst, Pixel& out) {
  using T = DepthTraits<Pixel>;
  if (T::SourceReplaces(dst.alpha, src.alpha)) {
    // Channel by channel rather than as one block, so that a caller's sample can stay in
    // registers; a block copy would store it first, and a whole-pixel read just after a
    // one-channel write (its alpha) cannot be forwarded.
    out = Pixel{src.alpha, src.red, src.green, src.blue};
  } else if (T::SourceVanishes(src.alpha)) {
    out = dst;
  } else {
    out = T::Blend(src, dst);
  }
}

}  // namespace spumora
