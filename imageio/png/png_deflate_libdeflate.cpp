// PNG deflate on Linux. The default is zlib at level 6 with its filtered-data strategy, in bands
// that idle threads may share (png_zlib_deflater.cpp); fast and small compress the whole image at
// once with libdeflate (level 1: about half zlib's time, larger files; level 12: the smallest
// files, many times slower). Measured on 1080p frames; see docs/performance.md.
#include <libdeflate.h>

#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

#include "imageio/png/png_deflate.h"
#include "imageio/png/png_zlib_deflater.h"

namespace imageio::detail {
namespace {

// A thread's libdeflate compressor and buffers, kept from frame to frame: fresh ones each frame
// cost the kernel a page fault every 4 KB of the image's size twice over.
struct WholeWorkspace {
  WholeWorkspace() = default;
  WholeWorkspace(const WholeWorkspace&) = delete;
  WholeWorkspace& operator=(const WholeWorkspace&) = delete;
  ~WholeWorkspace() {
    if (compressor) libdeflate_free_compressor(compressor);
  }

  libdeflate_compressor* CompressorAt(int wanted) {
    if (compressor && level == wanted) return compressor;
    if (compressor) libdeflate_free_compressor(compressor);
    compressor = libdeflate_alloc_compressor(wanted);
    level = wanted;
    if (!compressor) throw std::bad_alloc();
    return compressor;
  }

  libdeflate_compressor* compressor = nullptr;
  int level = 0;
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;
};

// libdeflate takes the whole input at once.
class WholeDeflater : public PngDeflater {
 public:
  WholeDeflater(int level, size_t total_size) : level_(level), work_(ThreadWorkspace()) {
    work_.in.clear();
    work_.in.reserve(total_size);
  }

  void Add(const uint8_t* data, size_t size) override {
    work_.in.insert(work_.in.end(), data, data + size);
  }

  std::vector<uint8_t> Finish() override {
    libdeflate_compressor* compressor = work_.CompressorAt(level_);
    const size_t bound = libdeflate_zlib_compress_bound(compressor, work_.in.size());
    if (work_.out.size() < bound) work_.out.resize(bound);
    const size_t size = libdeflate_zlib_compress(compressor, work_.in.data(), work_.in.size(),
                                                 work_.out.data(), work_.out.size());
    if (size == 0) throw std::runtime_error("deflate failed");
    return std::vector<uint8_t>(work_.out.begin(), work_.out.begin() + ptrdiff_t(size));
  }

 private:
  static WholeWorkspace& ThreadWorkspace() {
    thread_local WholeWorkspace workspace;
    return workspace;
  }

  int level_;
  WholeWorkspace& work_;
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
