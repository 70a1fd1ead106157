// PNG writing, the same on every platform apart from the deflate library: each row is filtered
// with Up or Paeth, whichever leaves the smaller sum of magnitudes (the usual heuristic, with the
// two filters that win on rendered frames), and the rows are deflated into one IDAT stream.
// The filter choice was measured on 1080p frames of the card, transparent and over the layer:
// with zlib at level 6 this gives files smaller than Paeth alone at the same deflate cost.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "imageio/codec_registry.h"
#include "imageio/codecs.h"
#include "imageio/png/png_deflate.h"
#include "imageio/png/png_structure.h"

namespace imageio::detail {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint8_t kFilterUp = 2;
constexpr uint8_t kFilterPaeth = 4;
// Chunk data is limited to 2^31 - 1 bytes; IDAT data can be split anywhere.
constexpr size_t kLargestChunk = size_t(1) << 30;

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void AppendChunk(std::vector<uint8_t>& out, std::string_view type, const uint8_t* data,
                 size_t size) {
  AppendBigEndian(out, uint32_t(size));
  const size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data, data + size);
  AppendBigEndian(out, PngCrc32(0, out.data() + start, out.size() - start));
}

// Kept out of line with unaliased pointers: inlined into the row loop, the compiler stops
// vectorising them.
[[gnu::noinline]] void UpFilter(const uint8_t* __restrict row, const uint8_t* __restrict above,
                                uint8_t* __restrict out, size_t size) {
  for (size_t i = 0; i < size; ++i) out[i] = uint8_t(row[i] - above[i]);
}

// Written without branches on 16-bit values, so that it is vectorised.
template <size_t kBytesPerPixel>
[[gnu::noinline]] void PaethFilter(const uint8_t* __restrict row, const uint8_t* __restrict above,
                                   uint8_t* __restrict out, size_t size) {
  for (size_t i = 0; i < kBytesPerPixel; ++i) out[i] = uint8_t(row[i] - above[i]);
  for (size_t i = kBytesPerPixel; i < size; ++i) {
    const int16_t a = row[i - kBytesPerPixel], b = above[i], c = above[i - kBytesPerPixel];
    const auto pa = int16_t(std::abs(b - c)), pb = int16_t(std::abs(a - c)),
               pc = int16_t(std::abs(a + b - 2 * c));
    const int16_t b_or_c = pb <= pc ? b : c;
    out[i] = uint8_t(row[i] - (pa <= pb && pa <= pc ? a : b_or_c));
  }
}

// The filtered bytes read as signed values, summed by magnitude.
[[gnu::noinline]] uint32_t FilterCost(const uint8_t* filtered, size_t size) {
  uint32_t cost = 0;
  for (size_t i = 0; i < size; ++i) {
    const auto value = int8_t(filtered[i]);
    cost += uint8_t(value < 0 ? -value : value);
  }
  return cost;
}

// One row's bytes as PNG stores them: 16-bit samples big-endian.
const uint8_t* RowBytes(RowSource& rows, int32_t y, std::vector<uint8_t>& swapped) {
  const void* row = rows.Row(y);
  if (rows.sample == SampleType::kU8) return static_cast<const uint8_t*>(row);
  const auto* samples = static_cast<const uint16_t*>(row);
  for (size_t i = 0; i < swapped.size() / 2; ++i) {
    swapped[2 * i] = uint8_t(samples[i] >> 8);
    swapped[2 * i + 1] = uint8_t(samples[i]);
  }
  return swapped.data();
}

std::vector<uint8_t> FilteredAndDeflated(RowSource& rows, PngCompression compression) {
  const size_t pixel_bytes = rows.sample == SampleType::kU8 ? 4 : 8;
  const size_t row_bytes = size_t(rows.width) * pixel_bytes;
  // The rows before the deflater: small blocks freed into a thread's cache above the deflater's
  // large ones would keep the allocator from giving those back.
  std::vector<uint8_t> swapped(pixel_bytes == 8 ? row_bytes : 0);
  std::vector<uint8_t> above(row_bytes, 0), up(row_bytes + 1), paeth(row_bytes + 1);
  std::unique_ptr<PngDeflater> deflater =
      MakePngDeflater(compression, (row_bytes + 1) * size_t(rows.height));
  up[0] = kFilterUp;
  paeth[0] = kFilterPaeth;
  for (int32_t y = 0; y < rows.height; ++y) {
    const uint8_t* row = RowBytes(rows, y, swapped);
    UpFilter(row, above.data(), up.data() + 1, row_bytes);
    if (pixel_bytes == 4) {
      PaethFilter<4>(row, above.data(), paeth.data() + 1, row_bytes);
    } else {
      PaethFilter<8>(row, above.data(), paeth.data() + 1, row_bytes);
    }
    const bool up_wins =
        FilterCost(up.data() + 1, row_bytes) <= FilterCost(paeth.data() + 1, row_bytes);
    deflater->Add(up_wins ? up.data() : paeth.data(), row_bytes + 1);
    std::memcpy(above.data(), row, row_bytes);
  }
  return deflater->Finish();
}

}  // namespace

std::vector<uint8_t> EncodePng(RowSource& source, const WriteOptions& options) {
  FloatRowsAs16Bits deepened(source);
  RowSource& rows = source.sample == SampleType::kF32 ? deepened : source;
  const std::vector<uint8_t> stream = FilteredAndDeflated(rows, options.png);

  std::vector<uint8_t> out(kSignature, kSignature + 8);
  out.reserve(stream.size() + 128);
  std::vector<uint8_t> header;
  AppendBigEndian(header, uint32_t(rows.width));
  AppendBigEndian(header, uint32_t(rows.height));
  // 8 or 16 bits, RGBA, deflate, adaptive filters, no interlace.
  header.insert(header.end(), {uint8_t(rows.sample == SampleType::kU8 ? 8 : 16), 6, 0, 0, 0});
  AppendChunk(out, "IHDR", header.data(), header.size());
  for (size_t start = 0; start < stream.size(); start += kLargestChunk)
    AppendChunk(out, "IDAT", stream.data() + start, std::min(kLargestChunk, stream.size() - start));
  AppendChunk(out, "IEND", nullptr, 0);
  return out;
}

std::vector<uint8_t> EncodePngCarryingChunks(RowSource& rows, const WriteOptions& options) {
  if (options.metadata && !options.metadata->png_colour_chunks.empty())
    return WithPngChunks(EncodePng(rows, options), options.metadata->png_colour_chunks);
  return EncodePng(rows, options);
}

}  // namespace imageio::detail
