// PNG deflate for the Windows build, which has zlib but no libdeflate: the default is Linux's
// zlib stream to the byte; fast and small take zlib's levels 1 and 9 (smaller files than fast
// gives on Linux, larger than small).
#include <zlib.h>

#include <limits>

#include "imageio/png/png_deflate.h"
#include "imageio/png/png_zlib_deflater.h"

namespace imageio::detail {

std::unique_ptr<PngDeflater> MakePngDeflater(PngCompression compression, size_t total_size) {
  switch (compression) {
    case PngCompression::kFast:
      return MakeZlibDeflater(1, total_size);
    case PngCompression::kSmall:
      return MakeZlibDeflater(9, total_size);
    case PngCompression::kDefault:
      break;
  }
  return MakeZlibDeflater(6, total_size);
}

uint32_t PngCrc32(uint32_t crc, const uint8_t* data, size_t size) {
  while (size > 0) {
    const auto part = uInt(std::min<size_t>(size, std::numeric_limits<uInt>::max()));
    crc = uint32_t(crc32(crc, data, part));
    data += part;
    size -= part;
  }
  return crc;
}

}  // namespace imageio::detail
