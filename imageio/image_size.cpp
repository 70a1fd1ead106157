/*
 * Turns a claimed size into either silence or an exception that names both sides; a side exactly
 * equal to the limit passes.
 */
#include "imageio/image_size.h"

#include <stdexcept>
#include <string>

namespace imageio::detail {

// The 64-bit sides let an unsigned 32-bit header value arrive without turning negative.
void CheckImageSize(int64_t width, int64_t height, int32_t max_size) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width <= 0 || height <= 0) throw std::runtime_error("the image has no pixels (" + size + ")");
  if (width > max_size || height > max_size) {
    throw std::runtime_error("the image is " + size + " pixels, larger than the limit of " +
                             std::to_string(max_size) + " pixels on a side");
  }
}

}  // namespace imageio::detail
