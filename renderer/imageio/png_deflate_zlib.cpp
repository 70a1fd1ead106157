// PNG deflate on Linux. The default streams through zlib at level 6 with its filtered-data
// strategy, rows as they come; fast and small compress the whole image at once with libdeflate
// (level 1: about half zlib's time, larger files; level 12: the smallest files, many times
// slower). Measured on 1080p frames; see the README's Performance section.
#include <libdeflate.h>
#include <zlib.h>

#include <limits>
#include <new>
#include <stdexcept>

#include "renderer/imageio/png_deflate.h"

namespace imageio::detail {
namespace {

class ZlibDeflater : public PngDeflater {
 public:
  explicit ZlibDeflater(size_t total_size) {
    if (deflateInit2(&stream_, 6, Z_DEFLATED, 15, 8, Z_FILTERED) != Z_OK) throw std::bad_alloc();
    out_.resize(std::max<size_t>(4096, total_size / 16));
  }
  ZlibDeflater(const ZlibDeflater&) = delete;
  ZlibDeflater& operator=(const ZlibDeflater&) = delete;
  ~ZlibDeflater() override { deflateEnd(&stream_); }

  void Add(const uint8_t* data, size_t size) override {
    while (size > 0) {
      const auto part = uInt(std::min<size_t>(size, std::numeric_limits<uInt>::max()));
      stream_.next_in = const_cast<Bytef*>(data);
      stream_.avail_in = part;
      Run(Z_NO_FLUSH);
      data += part;
      size -= part;
    }
  }

  std::vector<uint8_t> Finish() override {
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    Run(Z_FINISH);
    out_.resize(size_t(stream_.total_out));
    return std::move(out_);
  }

 private:
  // Deflates until zlib has taken all input (and, to finish, written the end of the stream),
  // growing the output as it fills.
  void Run(int flush) {
    for (;;) {
      if (stream_.total_out == out_.size()) out_.resize(out_.size() * 2);
      stream_.next_out = out_.data() + stream_.total_out;
      stream_.avail_out =
          uInt(std::min<size_t>(out_.size() - stream_.total_out, std::numeric_limits<uInt>::max()));
      const int result = deflate(&stream_, flush);
      if (result == Z_STREAM_END) return;
      if (result != Z_OK && result != Z_BUF_ERROR) throw std::runtime_error("deflate failed");
      if (flush == Z_NO_FLUSH && stream_.avail_in == 0 && stream_.avail_out > 0) return;
    }
  }

  z_stream stream_{};
  std::vector<uint8_t> out_;
};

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
  return std::make_unique<ZlibDeflater>(total_size);
}

uint32_t PngCrc32(uint32_t crc, const uint8_t* data, size_t size) {
  return libdeflate_crc32(crc, data, size);
}

}  // namespace imageio::detail
