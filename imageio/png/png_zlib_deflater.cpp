// zlib's deflate over the filtered rows, streamed as they come.
#include "imageio/png/png_zlib_deflater.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace imageio::detail {
namespace {

class ZlibDeflater : public PngDeflater {
 public:
  ZlibDeflater(int level, size_t total_size) {
    if (deflateInit2(&stream_, level, Z_DEFLATED, 15, 8, Z_FILTERED) != Z_OK)
      throw std::bad_alloc();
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
    out_.resize(written_);
    return std::move(out_);
  }

 private:
  // Deflates until zlib has taken all input (and, to finish, written the end of the stream),
  // growing the output as it fills. The count written is ours: zlib's total_out is 32 bits on
  // Windows.
  void Run(int flush) {
    for (;;) {
      if (written_ == out_.size()) out_.resize(out_.size() * 2);
      const auto room =
          uInt(std::min<size_t>(out_.size() - written_, std::numeric_limits<uInt>::max()));
      stream_.next_out = out_.data() + written_;
      stream_.avail_out = room;
      const int result = deflate(&stream_, flush);
      written_ += room - stream_.avail_out;
      if (result == Z_STREAM_END) return;
      if (result != Z_OK && result != Z_BUF_ERROR) throw std::runtime_error("deflate failed");
      if (flush == Z_NO_FLUSH && stream_.avail_in == 0 && stream_.avail_out > 0) return;
    }
  }

  z_stream stream_{};
  std::vector<uint8_t> out_;
  size_t written_ = 0;
};

}  // namespace

std::unique_ptr<PngDeflater> MakeZlibDeflater(int level, size_t total_size) {
  return std::make_unique<ZlibDeflater>(level, total_size);
}

}  // namespace imageio::detail
