// A frame's copies in row bands on several threads: the same bytes as one pass at every sample
// type, layout and band count, odd sizes among them (one row, more bands than rows).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "bridge/row_bands.h"

namespace {

using namespace spumora::bridge;

// The expected count is the smallest of several limits, never below one: what the pixels are
// worth, the threads, the rows and kMaxBands. The 4194304 x 3 frame has pixels and threads to
// spare, so its three rows decide. The 4K frame on 64 threads has rows and threads to spare, so
// the cap of 8 decides. A thread count of 0 is what the standard library reports when it cannot
// tell, and it must still give one band.
TEST(BridgeRowBands, OneForSmallFramesElseUpToTheThreadsAndRows) {
  struct Case {
    int64_t width, height;
    unsigned threads;
    int32_t bands;
  };
  const Case cases[] = {
      {720, 576, 16, 1},    // under two bands' pixels
      {1920, 1080, 16, 7},  // 2.07 Mpixels: seven bands' worth
      {1920, 1080, 4, 4},   // the machine's threads
      {1920, 1080, 0, 1},   // threads unknown
      {3840, 2160, 64, 8},  // at most kMaxBands
      {1 << 22, 3, 16, 3},  // no band without a row
      {0, 1080, 16, 1},     // nothing to copy
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BandCountFor(c.width, c.height, c.threads), c.bands)
        << c.width << " x " << c.height << " on " << c.threads;
  }
}

// CopyBands lowers a proposed count for one kind of copy: straight 8-bit RGBA drops from 7 to 1.
// Each later view departs from that one in a single property (premultiplied colour, sample type,
// missing alpha) and keeps all 7. The views have no pixels behind them, so the answer has to come
// from their description alone.
TEST(BridgeRowBands, CopiesThatOnlyMoveBytesStayOnOneBand) {
  PixelView view{nullptr, 0, 1920, 1080, SampleType::kU8, Channels::kRgba};
  EXPECT_EQ(CopyBands(view, 7), 1);
  view.premultiplied = true;
  EXPECT_EQ(CopyBands(view, 7), 7);
  for (const SampleType sample : {SampleType::kU16, SampleType::kF32, SampleType::kF16}) {
    view = PixelView{nullptr, 0, 1920, 1080, sample, Channels::kRgba};
    EXPECT_EQ(CopyBands(view, 7), 7) << int(sample);
  }
  view = PixelView{nullptr, 0, 1920, 1080, SampleType::kU8, Channels::kRgb};
  EXPECT_EQ(CopyBands(view, 7), 7);
}

// Each band counts its rows in `seen`, so a row left out stays at 0 and a row in two bands reaches
// 2. The counts are read straight after ForEachBand, which therefore may return only when every
// band has finished.
TEST(BridgeRowBands, BandsCoverTheRowsInOrderAndEachRunsOnce) {
  for (const int32_t rows : {1, 2, 5, 1080}) {
    for (const int32_t bands : {1, 2, 3, 4, 7}) {
      // Atomic because bands may run on different threads; the vector starts every count at zero.
      std::vector<std::atomic<int>> seen(static_cast<size_t>(rows));
      ForEachBand(rows, bands, [&](const RowBand& band) {
        for (int32_t y = band.top; y < band.bottom; ++y) ++seen[size_t(y)];
      });
      for (int32_t y = 0; y < rows; ++y) ASSERT_EQ(seen[size_t(y)], 1) << rows << " " << bands;
      // With more bands than rows, such as 7 bands for 1 row, some bands have to be empty, so only
      // the other cases demand a row in each.
      if (bands <= rows) {
        for (int32_t b = 0; b < bands; ++b)
          EXPECT_LT(BandOf(rows, b, bands).top, BandOf(rows, b, bands).bottom);
      }
    }
  }
}

// An exception that leaves a thread's own function ends the program, so a band's exception has to
// be carried back and thrown in the caller. Here the band starting at row 0 succeeds and the later
// ones throw, possibly at the same time.
TEST(BridgeRowBands, ABandsFailureReachesTheCaller) {
  EXPECT_THROW(ForEachBand(10, 4,
                           [](const RowBand& band) {
                             if (band.top > 0) throw std::invalid_argument("band");
                           }),
               std::invalid_argument);
  minihost::World world(minihost::Depth::k8, 4, 4);
  std::vector<uint8_t> bytes(4 * 5 * 4);
  // The buffer really holds 5 rows of 16 bytes, so the refusals below come from the world having
  // only 4 rows.
  const PixelView taller{bytes.data(), 16, 4, 5, SampleType::kU8, Channels::kRgba};  // 4 x 5
  EXPECT_THROW(CopyFromWorldInBands(world, 0, 0, taller, 3), std::invalid_argument);
  EXPECT_THROW(CopyIntoWorldInBands(taller, world, 3), std::invalid_argument);
}

// An image of random bytes in a layout of its own: padded rows, top-down or bottom-up.
struct Image {
  // Each row is padded by three samples: 5 RGB pixels of 16 bits take 30 + 6 = 36 bytes. The noise
  // fills the padding too, so a stray write there changes the buffer. Bottom-up, top_row is the
  // last row in memory and the stride is negative.
  Image(int32_t width, int32_t height, SampleType sample, Channels channels, bool bottom_up,
        uint32_t seed)
      : row_bytes(ptrdiff_t(width) *
                      ptrdiff_t(BytesPerPixel({.sample = sample, .channels = channels})) +
                  ptrdiff_t(BytesPerSample(sample)) * 3) {
    bytes.resize(size_t(row_bytes) * size_t(height));
    std::mt19937 random(seed);
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    view.width = width;
    view.height = height;
    view.sample = sample;
    view.channels = channels;
    view.row_bytes = bottom_up ? -row_bytes : row_bytes;
    view.top_row = bytes.data() + (bottom_up ? ptrdiff_t(height - 1) * row_bytes : 0);
  }
  ptrdiff_t row_bytes;
  std::vector<uint8_t> bytes;
  // Points into this object's own `bytes`, so a copied Image still views the original's buffer
  // until top_row is set again.
  PixelView view;
};

// Both worlds must have the same size and depth, as only those of `a` are read. Bytes past the
// row's pixels are ignored, and comparing bytes lets equal NaN patterns from the random floats
// match.
bool SamePixels(const minihost::World& a, const minihost::World& b) {
  const size_t bytes = size_t(a.width()) * minihost::BytesPerPixel(a.depth());
  for (int32_t y = 0; y < a.height(); ++y) {
    if (std::memcmp(a.row<uint8_t>(y), b.row<uint8_t>(y), bytes) != 0) return false;
  }
  return true;
}

TEST(BridgeRowBands, CopiesInBandsGiveOnePasssBytes) {
  struct Size {
    int32_t width, height;
  };
  const Size sizes[] = {{1, 1}, {9, 1}, {5, 3}, {13, 11}};
  const SampleType samples[] = {SampleType::kU8, SampleType::kU16, SampleType::kF32,
                                SampleType::kF16};
  const Channels channels[] = {Channels::kRgba, Channels::kRgb, Channels::kAlpha};
  uint32_t seed = 1;
  for (const Size size : sizes) {
    for (const SampleType sample : samples) {
      for (const Channels channel : channels) {
        for (const bool premultiplied : {false, true}) {
          // Seeds count up from 1, so straight sources get odd seeds and lie top-down, while
          // premultiplied ones get even seeds and lie bottom-up.
          Image source(size.width, size.height, sample, channel, seed % 2 == 0, seed);
          ++seed;
          source.view.premultiplied = premultiplied;
          minihost::World once(DepthOf(sample), size.width, size.height);
          CopyIntoWorld(source.view, once);
          for (const int32_t bands : {1, 2, 3, 4, 7}) {
            const std::string what =
                std::to_string(size.width) + " x " + std::to_string(size.height) + " sample " +
                std::to_string(int(sample)) + " channels " + std::to_string(int(channel)) +
                " premultiplied " + std::to_string(premultiplied) + " in " + std::to_string(bands);
            minihost::World banded(DepthOf(sample), size.width, size.height);
            CopyIntoWorldInBands(source.view, banded, bands);
            ASSERT_TRUE(SamePixels(once, banded)) << what;
            if (channel != Channels::kRgba) continue;
            // Out again, through a window one pixel in from the world's corner.
            const int32_t left = size.width > 1 ? 1 : 0;
            const int32_t top = size.height > 1 ? 1 : 0;
            Image one_pass(size.width - left, size.height - top, sample, channel, bands % 2 == 0,
                           seed);
            Image in_bands = one_pass;
            // Keeps the offset of the top row but moves it into the copy's own buffer; otherwise
            // both copies would write into `one_pass`.
            in_bands.view.top_row =
                in_bands.bytes.data() +
                (static_cast<uint8_t*>(one_pass.view.top_row) - one_pass.bytes.data());
            one_pass.view.premultiplied = in_bands.view.premultiplied = premultiplied;
            CopyFromWorld(once, left, top, one_pass.view);
            CopyFromWorldInBands(once, left, top, in_bands.view, bands);
            // Both buffers began with the same noise and are compared whole, so a band that strays
            // outside its rows shows up as well as a wrong pixel.
            ASSERT_EQ(one_pass.bytes, in_bands.bytes) << what << ", padding untouched";
          }
        }
      }
    }
  }
}

}  // namespace
