// PNG deflate for the build without zlib: stb's deflate over the whole filtered image, its
// quality (the effort of its match search) chosen by the compression setting.
#include <array>
#include <cstdlib>
#include <memory>
#include <new>

#include "renderer/imageio/png_deflate.h"

// stb_image_write exports its deflate but declares it only inside its implementation; the memory
// it returns comes from malloc.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len,
                                             int quality);

namespace imageio::detail {
namespace {

class StbDeflater : public PngDeflater {
 public:
  StbDeflater(int quality, size_t total_size) : quality_(quality) { in_.reserve(total_size); }

  void Add(const uint8_t* data, size_t size) override { in_.insert(in_.end(), data, data + size); }

  std::vector<uint8_t> Finish() override {
    if (in_.size() > size_t(INT32_MAX))
      throw std::runtime_error("the image is too large for PNG here");
    int size = 0;
    std::unique_ptr<unsigned char, decltype(&std::free)> compressed(
        stbi_zlib_compress(in_.data(), int(in_.size()), &size, quality_), &std::free);
    if (!compressed) throw std::bad_alloc();
    return std::vector<uint8_t>(compressed.get(), compressed.get() + size);
  }

 private:
  int quality_;
  std::vector<uint8_t> in_;
};

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  return table;
}

}  // namespace

std::unique_ptr<PngDeflater> MakePngDeflater(PngCompression compression, size_t total_size) {
  const int quality = compression == PngCompression::kFast    ? 5
                      : compression == PngCompression::kSmall ? 12
                                                              : 8;
  return std::make_unique<StbDeflater>(quality, total_size);
}

uint32_t PngCrc32(uint32_t crc, const uint8_t* data, size_t size) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = CrcTable()[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

}  // namespace imageio::detail
