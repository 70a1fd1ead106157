// PNG deflate on Linux. The default is zlib at level 6 with its filtered-data strategy, in bands
// that idle threads may share (png_zlib_deflater.cpp); fast and small compress the whole image at
// once with libdeflate (level 1: about half zlib's time, larger files; level 12: the smallest
// files, many times slower). Measured on 1080p frames; see docs/performance.md.
#include <libdeflate.h>

#include <new>
#include <stdexcept>

#include "imageio/png/png_deflate.h"
#include "imageio/png/png_zlib_deflater.h"

namespace imageio::detail {
namespace {

// libdeflate takes the whole input at once.
class WholeDeflater : public PngDeflater {
 public:
  WholeDeflater(int level, size_t total_size) : level_(level) { in_.reserve(total_size); }

  void Add(const uint8_t* data, size_t size) override { in_.insert(in_.end(), data, data + size); }

  std::vector<uint8_t> Finish() override {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level_);
    if (!compressor) throw std::bad_alloc();
    std::vector<uint8_t> out;
    try {
      out.resize(libdeflate_zlib_compress_bound(compressor, in_.size()));
    } catch (...) {
      libdeflate_free_compressor(compressor);
      throw;
    }
    const size_t size =
        libdeflate_zlib_compress(compressor, in_.data(), in_.size(), out.data(), out.size());
    libdeflate_free_compressor(compressor);
    if (size == 0) throw std::runtime_error("deflate failed");
    out.resize(size);
    return out;
  }

 private:
  int level_;
  std::vector<uint8_t> in_;
};

}  // namespace

std::unique_ptr<PngDeflater> MakePngDeflater(PngCompression compression, size_t total_size) {
  switch (compression) {
    case PngCompression::kFast:
      return std::make_unique<WholeDeflater>(1, total_size);
    case PngCompression::kSmall:
      return std::make_unique<WholeDeflater>(12, total_size);
    case PngCompression::kDefault:
      break;
  }
  return MakeZlibDeflater(6, total_size);
}

uint32_t PngCrc32(uint32_t crc, const uint8_t* data, size_t size) {
  return libdeflate_crc32(crc, data, size);
}

}  // namespace imageio::detail
