// zlib's deflate of the filtered rows in bands (see the .cpp), which both builds link: the same
// zlib at the same settings writes the same bytes on Linux and Windows.
#pragma once

#include <cstddef>
#include <memory>

#include "imageio/png/png_deflate.h"

namespace imageio::detail {

// Level 6 with the filtered-data strategy is the default compression on every platform.
std::unique_ptr<PngDeflater> MakeZlibDeflater(int level, size_t total_size);

}  // namespace imageio::detail
