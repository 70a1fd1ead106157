// Reading and setting an image's samples as numbers in the file's units, whatever their type, for
// tests that build small pictures by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "imageio/image_io.h"

namespace spumora_test {

inline void SetSample(imageio::Image& image, size_t index, double value) {
  std::visit(
      [&](auto& values) {
        values[index] = typename std::decay_t<decltype(values)>::value_type(value);
      },
      image.samples);
}

// The four samples of pixel (x, y) as floats, which hold every 8 and 16-bit value exactly.
inline std::vector<float> PixelOf(const imageio::Image& image, int32_t x, int32_t y) {
  std::vector<float> pixel(4);
  for (int c = 0; c < 4; ++c) pixel[size_t(c)] = float(image.value(x, y, c));
  return pixel;
}

}  // namespace spumora_test
