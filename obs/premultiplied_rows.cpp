/*
 * Converts 8-bit RGBA rows between premultiplied and straight colour in integer arithmetic,
 * leaving alpha as it is and any padding past width * 4 bytes untouched.
 */
#include "obs/premultiplied_rows.h"

#include <algorithm>
#include <cstdint>

namespace spumora::obs {
namespace {

uint8_t* Row(const bridge::PixelView& view, int32_t y) {
  return static_cast<uint8_t*>(view.top_row) + y * view.row_bytes;
}

}  // namespace

void UnpremultiplyInto(const bridge::PixelView& from, const bridge::PixelView& to) {
  for (int32_t y = 0; y < from.height; ++y) {
    const uint8_t* in = Row(from, y);
    uint8_t* out = Row(to, y);
    for (int32_t x = 0; x < from.width; ++x, in += 4, out += 4) {
      const unsigned alpha = in[3];
      for (int c = 0; c < 3; ++c) {
        // Adding alpha / 2 rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. Zero
        // alpha must not reach the division, and a colour above its alpha would pass 255 without
        // the clamp.
        out[c] = alpha == 255 ? in[c]
                 : alpha == 0 ? 0
                              : uint8_t(std::min(255u, (in[c] * 255u + alpha / 2) / alpha));
      }
      out[3] = in[3];
    }
  }
}

void Premultiply(const bridge::PixelView& pixels) {
  for (int32_t y = 0; y < pixels.height; ++y) {
    uint8_t* p = Row(pixels, y);
    for (int32_t x = 0; x < pixels.width; ++x, p += 4) {
      const unsigned alpha = p[3];
      if (alpha == 255) continue;
      for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * alpha + 127) / 255);
    }
  }
}

}  // namespace spumora::obs
