#include "frei0r/rgba_rows.h"

namespace spumora::frei0r {

void CopyRgbaToWorld(const uint8_t* rgba, minihost::World& world) {
  for (int32_t y = 0; y < world.height(); ++y) {
    PF_Pixel* row = world.row<PF_Pixel>(y);
    for (int32_t x = 0; x < world.width(); ++x, rgba += 4)
      row[x] = {rgba[3], rgba[0], rgba[1], rgba[2]};
  }
  world.MarkPixelsChanged();
}

void CopyWorldToRgba(const minihost::World& world, uint8_t* rgba) {
  for (int32_t y = 0; y < world.height(); ++y) {
    const PF_Pixel* row = world.row<PF_Pixel>(y);
    for (int32_t x = 0; x < world.width(); ++x, rgba += 4) {
      rgba[0] = row[x].red;
      rgba[1] = row[x].green;
      rgba[2] = row[x].blue;
      rgba[3] = row[x].alpha;
    }
  }
}

}  // namespace spumora::frei0r
