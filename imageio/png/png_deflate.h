// The deflate step of the PNG encoder and the chunks' checksum, from whichever library the build
// has: zlib on both platforms, libdeflate besides on Linux.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imageio/image_io.h"

namespace imageio::detail {

// Takes the filtered rows in order and makes one zlib stream of them.
class PngDeflater {
 public:
  virtual ~PngDeflater() = default;
  virtual void Add(const uint8_t* data, size_t size) = 0;
  // The whole zlib stream. Throws std::runtime_error or std::bad_alloc.
  virtual std::vector<uint8_t> Finish() = 0;
};

// `total_size` is the byte count Add will be given in all.
std::unique_ptr<PngDeflater> MakePngDeflater(PngCompression compression, size_t total_size);

uint32_t PngCrc32(uint32_t crc, const uint8_t* data, size_t size);

}  // namespace imageio::detail
