// TIFF writing for the build without libtiff: one uncompressed strip of interleaved RGBA in
// 8 or 16-bit integers or 32-bit floats, which every TIFF reader takes, so float frames leave
// that build exactly as they were rendered.
#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "imageio/codec_registry.h"
#include "imageio/codecs.h"

namespace imageio::detail {
namespace {

enum : uint16_t { kShort = 3, kLong = 4 };

class LittleEndianWriter {
 public:
  void U16(uint16_t value) { bytes.insert(bytes.end(), {uint8_t(value), uint8_t(value >> 8)}); }
  void U32(uint32_t value) {
    U16(uint16_t(value));
    U16(uint16_t(value >> 16));
  }
  void Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    U16(tag);
    U16(type);
    U32(count);
    U32(type == kShort && count == 1 ? value & 0xffff : value);
  }
  std::vector<uint8_t> bytes;
};

// Little-endian samples, whatever the machine's order.
template <class Sample>
void AppendRow(const Sample* samples, size_t count, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t raw[sizeof(Sample)];
    std::memcpy(raw, &samples[i], sizeof(Sample));
    if constexpr (std::endian::native == std::endian::big) std::reverse(raw, raw + sizeof(Sample));
    out.insert(out.end(), raw, raw + sizeof(Sample));
  }
}

void AppendSamples(RowSource& rows, std::vector<uint8_t>& out) {
  const size_t count = size_t(rows.width) * 4;
  for (int32_t y = 0; y < rows.height; ++y) {
    const void* row = rows.Row(y);
    switch (rows.sample) {
      case SampleType::kU8:
        AppendRow(static_cast<const uint8_t*>(row), count, out);
        break;
      case SampleType::kU16:
        AppendRow(static_cast<const uint16_t*>(row), count, out);
        break;
      case SampleType::kF32:
        AppendRow(static_cast<const float*>(row), count, out);
        break;
    }
  }
}

}  // namespace

std::vector<uint8_t> EncodeTiff(RowSource& rows, const WriteOptions&) {
  const uint16_t bits = rows.sample == SampleType::kF32   ? 32
                        : rows.sample == SampleType::kU16 ? 16
                                                          : 8;
  const uint64_t data_size = uint64_t(rows.width) * uint64_t(rows.height) * 4 * (bits / 8);
  if (data_size > 0xfffff000u)
    throw std::runtime_error("the image is too large for an uncompressed TIFF file");
  constexpr uint16_t kEntries = 13;
  const uint32_t data_offset = 8;
  const uint32_t ifd_offset = data_offset + uint32_t((data_size + 1) & ~uint64_t(1));
  const uint32_t bits_offset = ifd_offset + 2 + kEntries * 12 + 4;
  const uint32_t formats_offset = bits_offset + 8;

  LittleEndianWriter out;
  out.bytes = {'I', 'I', 42, 0};
  out.U32(ifd_offset);
  out.bytes.reserve(size_t(data_size) + 256);
  AppendSamples(rows, out.bytes);
  if (out.bytes.size() % 2) out.bytes.push_back(0);
  out.U16(kEntries);
  out.Entry(256, kLong, 1, uint32_t(rows.width));
  out.Entry(257, kLong, 1, uint32_t(rows.height));
  out.Entry(258, kShort, 4, bits_offset);
  out.Entry(259, kShort, 1, 1);  // no compression
  out.Entry(262, kShort, 1, 2);  // RGB
  out.Entry(273, kLong, 1, data_offset);
  out.Entry(274, kShort, 1, 1);  // top left
  out.Entry(277, kShort, 1, 4);
  out.Entry(278, kLong, 1, uint32_t(rows.height));
  out.Entry(279, kLong, 1, uint32_t(data_size));
  out.Entry(284, kShort, 1, 1);  // interleaved
  out.Entry(338, kShort, 1, 2);  // unassociated alpha: the colour is straight
  out.Entry(339, kShort, 4, formats_offset);
  out.U32(0);
  for (int i = 0; i < 4; ++i) out.U16(bits);
  for (int i = 0; i < 4; ++i) out.U16(bits == 32 ? 3 : 1);  // float or unsigned integer
  return std::move(out.bytes);
}

// Written alone: there is no TIFF reader in this build.
const StillCodec kTiffCodec = {
    .format = ImageFormat::kTiff,
    .name = "TIFF",
    .extensions = {".tif", ".tiff"},
    .encode = EncodeTiff,
    .compresses = false,
};

}  // namespace imageio::detail
