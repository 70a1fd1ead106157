// zlib's deflate over the filtered rows, in bands of a fixed size: each band is deflated on its
// own with the 32 KB before it as its dictionary, and ends on a byte boundary (a sync flush), so
// the bands' streams join into one and may be made on several threads (shared_bands.h). The
// bands depend on the image alone, never on the threads, so the file's bytes do not either; an
// image of one band is the plain zlib stream.
#include "imageio/png/png_zlib_deflater.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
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

// A band's rows, after the window of rows before it that is its dictionary.
struct BandRows {
  size_t window = 0;
  std::vector<uint8_t> bytes;  // window, then the band's own
};

// Band buffers handed round among the threads, so that a frame's bands reuse the pages of those
// deflated before them.
std::mutex spare_rows_mutex;
std::vector<std::unique_ptr<BandRows>> spare_rows;

std::unique_ptr<BandRows> TakeBandRows() {
  {
    const std::lock_guard lock(spare_rows_mutex);
    if (!spare_rows.empty()) {
      std::unique_ptr<BandRows> rows = std::move(spare_rows.back());
      spare_rows.pop_back();
      rows->window = 0;
      rows->bytes.clear();
      return rows;
    }
  }
  auto rows = std::make_unique<BandRows>();
  rows->bytes.reserve(kWindowBytes + kBandBytes);
  return rows;
}

void GiveBackBandRows(std::unique_ptr<BandRows> rows) {
  const std::lock_guard lock(spare_rows_mutex);
  spare_rows.push_back(std::move(rows));
}

struct Band {
  std::vector<uint8_t> deflated;
  uLong adler = 1;
  size_t size = 0;  // of its rows
};

// Each band is offered as soon as its rows are in, and the thread writing the frame deflates its
// bands itself as it goes unless another thread has taken them: a frame holds a few bands' rows,
// not the whole image.
class ZlibDeflater : public PngDeflater {
 public:
  ZlibDeflater(int level, size_t total_size)
      : level_(level),
        count_(std::max<size_t>(1, (total_size + kBandBytes - 1) / kBandBytes)),
        rows_(count_),
        bands_(count_),
        work_(count_, [this](size_t i) {
          bands_[i] = Deflate(*rows_[i], i + 1 == count_);
          GiveBackBandRows(std::move(rows_[i]));
        }) {
    rows_[0] = TakeBandRows();
  }

  void Add(const uint8_t* data, size_t size) override {
    while (size > 0) {
      BandRows& rows = *rows_[filling_];
      const size_t room = rows.window + kBandBytes - rows.bytes.size();
      if (room == 0) {
        if (filling_ + 1 == count_) throw std::runtime_error("more rows than the image holds");
        StartNextBand();
        continue;
      }
      const size_t part = std::min(room, size);
      rows.bytes.insert(rows.bytes.end(), data, data + part);
      data += part;
      size -= part;
    }
  }

  std::vector<uint8_t> Finish() override {
    if (filling_ + 1 != count_) throw std::runtime_error("fewer rows than the image holds");
    work_.Finish();
    size_t total = 6;
    for (const Band& band : bands_) total += band.deflated.size();
    std::vector<uint8_t> out;
    out.reserve(total);
    AppendZlibHeader(out, level_);
    uLong adler = bands_[0].adler;
    for (size_t i = 0; i < count_; ++i) {
      out.insert(out.end(), bands_[i].deflated.begin(), bands_[i].deflated.end());
      if (i > 0) adler = adler32_combine(adler, bands_[i].adler, z_off_t(bands_[i].size));
    }
    AppendBigEndian(out, uint32_t(adler));
    return out;
  }

 private:
  // The full band is offered once the next has its window, and the writer deflates the one
  // before it unless another thread took it.
  void StartNextBand() {
    const BandRows& full = *rows_[filling_];
    std::unique_ptr<BandRows> next = TakeBandRows();
    next->window = std::min(kWindowBytes, full.bytes.size());
    next->bytes.insert(next->bytes.end(), full.bytes.end() - ptrdiff_t(next->window),
                       full.bytes.end());
    rows_[++filling_] = std::move(next);
    work_.Offer();
    work_.RunWaiting(1);
  }

  // A band as raw deflate data, ending the stream when it is the last. Runs on whichever thread
  // takes the band.
  Band Deflate(const BandRows& rows, bool last) const {
    thread_local BandStream band_stream;
    const uint8_t* data = rows.bytes.data() + rows.window;
    Band band;
    band.size = rows.bytes.size() - rows.window;
    band.adler = adler32(1, data, uInt(band.size));
    z_stream& stream = band_stream.At(level_);
    if (rows.window > 0 &&
        deflateSetDictionary(&stream, rows.bytes.data(), uInt(rows.window)) != Z_OK)
      throw std::runtime_error("deflate failed");
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(band.size);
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
  size_t count_;
  std::vector<std::unique_ptr<BandRows>> rows_;  // while filled and until deflated
  std::vector<Band> bands_;
  size_t filling_ = 0;
  Bands work_;  // last: its destructor waits for bands other threads run
};

}  // namespace

std::unique_ptr<PngDeflater> MakeZlibDeflater(int level, size_t total_size) {
  return std::make_unique<ZlibDeflater>(level, total_size);
}

}  // namespace imageio::detail
