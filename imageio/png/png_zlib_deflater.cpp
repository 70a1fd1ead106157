// zlib's deflate over the filtered rows, in bands of a fixed size: each band is deflated on its
// own with the 32 KB before it as its dictionary, and ends on a byte boundary (a sync flush), so
// the bands' streams join into one and may be made on several threads (shared_bands.h). The
// bands depend on the image alone, never on the threads, so the file's bytes do not either; an
// image of one band is the plain zlib stream.
#include "imageio/png/png_zlib_deflater.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "imageio/shared_bands.h"

namespace imageio::detail {
namespace {

// About a sixteenth of a 1080p 8-bit frame: bands of a couple of milliseconds each, with a
// dictionary's worth of lost context (well under 1 % of the file) at each start.
constexpr size_t kBandBytes = size_t(512) << 10;
constexpr size_t kWindowBytes = size_t(32) << 10;

// The two bytes zlib begins its stream with at this level (32 KB window, no dictionary).
void AppendZlibHeader(std::vector<uint8_t>& out, int level) {
  const unsigned level_flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (0x78u << 8) | (level_flags << 6);
  header += 31 - header % 31;
  out.push_back(uint8_t(header >> 8));
  out.push_back(uint8_t(header));
}

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// Room for one band's deflate: more than zlib's bound for any band of kBandBytes, with its sync
// flush.
constexpr size_t kBandRoom = kBandBytes + kBandBytes / 8 + kBandBytes / 64 + 64;

// A thread's deflate state and room for a band's deflate, kept from band to band (and frame to
// frame): zlib's set-up allocates a quarter of a megabyte, which fresh pages every band would pay
// for again.
class BandStream {
 public:
  BandStream() : room_(kBandRoom) {}
  BandStream(const BandStream&) = delete;
  BandStream& operator=(const BandStream&) = delete;
  ~BandStream() {
    if (level_ >= 0) deflateEnd(&stream_);
  }

  z_stream& At(int level) {
    if (level_ == level) {
      if (deflateReset(&stream_) != Z_OK) throw std::runtime_error("deflate failed");
      return stream_;
    }
    if (level_ >= 0) deflateEnd(&stream_);
    level_ = -1;
    stream_ = z_stream{};
    if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
      throw std::bad_alloc();
    level_ = level;
    return stream_;
  }
  uint8_t* room() { return room_.data(); }

 private:
  std::vector<uint8_t> room_;
  z_stream stream_{};
  int level_ = -1;
};

struct Band {
  std::vector<uint8_t> deflated;
  uLong adler = 1;
};

class ZlibDeflater : public PngDeflater {
 public:
  ZlibDeflater(int level, size_t total_size) : level_(level), in_(ThreadRows()) {
    in_.clear();
    in_.reserve(total_size);
  }

  void Add(const uint8_t* data, size_t size) override { in_.insert(in_.end(), data, data + size); }

  std::vector<uint8_t> Finish() override {
    const size_t count = std::max<size_t>(1, (in_.size() + kBandBytes - 1) / kBandBytes);
    std::vector<Band> bands(count);
    RunBands(count, [&](size_t i) { bands[i] = Deflate(i, i + 1 == count); });
    size_t total = 6;
    for (const Band& band : bands) total += band.deflated.size();
    std::vector<uint8_t> out;
    out.reserve(total);
    AppendZlibHeader(out, level_);
    uLong adler = bands[0].adler;
    for (size_t i = 0; i < count; ++i) {
      out.insert(out.end(), bands[i].deflated.begin(), bands[i].deflated.end());
      if (i > 0) {
        const size_t size = std::min(kBandBytes, in_.size() - i * kBandBytes);
        adler = adler32_combine(adler, bands[i].adler, z_off_t(size));
      }
    }
    AppendBigEndian(out, uint32_t(adler));
    return out;
  }

 private:
  // The filtered rows of the frames a thread writes, kept for its next frame.
  static std::vector<uint8_t>& ThreadRows() {
    thread_local std::vector<uint8_t> rows;
    return rows;
  }

  // Band `i` as raw deflate data, ending the stream when it is the last. Runs on whichever
  // thread takes the band.
  Band Deflate(size_t i, bool last) const {
    thread_local BandStream band_stream;
    const size_t start = i * kBandBytes;
    const size_t size = std::min(kBandBytes, in_.size() - start);
    const uint8_t* data = in_.data() + start;
    Band band;
    band.adler = adler32(1, data, uInt(size));
    z_stream& stream = band_stream.At(level_);
    const size_t window = std::min(kWindowBytes, start);
    if (window > 0 && deflateSetDictionary(&stream, data - window, uInt(window)) != Z_OK)
      throw std::runtime_error("deflate failed");
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    stream.next_out = band_stream.room();
    stream.avail_out = uInt(kBandRoom);
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    // A sync flush is complete only when it left room unused.
    if (result != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0 || stream.avail_out == 0)
      throw std::runtime_error("deflate failed");
    band.deflated.assign(band_stream.room(), band_stream.room() + (kBandRoom - stream.avail_out));
    return band;
  }

  int level_;
  std::vector<uint8_t>& in_;
};

}  // namespace

std::unique_ptr<PngDeflater> MakeZlibDeflater(int level, size_t total_size) {
  return std::make_unique<ZlibDeflater>(level, total_size);
}

}  // namespace imageio::detail
