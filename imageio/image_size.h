// The size checks every reader makes from the header, before it allocates any pixel.
#pragma once

#include <cstdint>

namespace imageio::detail {

// Throws std::runtime_error for an image with no pixels or a side longer than max_size.
void CheckImageSize(int64_t width, int64_t height, int32_t max_size);

}  // namespace imageio::detail
