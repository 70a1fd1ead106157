#include "frei0r/rgba_rows.h"

#include <bit>
#include <cstring>

namespace spumora::frei0r {
namespace {

// A pixel's four bytes read as one word: the same bytes in the other order are that word rotated
// by one byte, which the compiler turns into wide moves and shuffles over a whole row.
constexpr int kRgbaRotation = std::endian::native == std::endian::little ? 8 : -8;

void RotateRow(const uint8_t* from, uint8_t* to, int32_t width, int rotation) {
  for (int32_t x = 0; x < width; ++x) {
    uint32_t word;
    std::memcpy(&word, from + 4 * size_t(x), 4);
    word = std::rotr(word, rotation);
    std::memcpy(to + 4 * size_t(x), &word, 4);
  }
}

}  // namespace

void CopyRgbaToWorld(const uint8_t* rgba, minihost::World& world) {
  const size_t row_bytes = size_t(world.width()) * 4;
  for (int32_t y = 0; y < world.height(); ++y, rgba += row_bytes) {
    RotateRow(rgba, reinterpret_cast<uint8_t*>(world.row<PF_Pixel>(y)), world.width(),
              -kRgbaRotation);
  }
  world.MarkPixelsChanged();
}

void CopyWorldToRgba(const minihost::World& world, uint8_t* rgba) {
  const size_t row_bytes = size_t(world.width()) * 4;
  for (int32_t y = 0; y < world.height(); ++y, rgba += row_bytes) {
    RotateRow(reinterpret_cast<const uint8_t*>(world.row<PF_Pixel>(y)), rgba, world.width(),
              kRgbaRotation);
  }
}

}  // namespace spumora::frei0r
