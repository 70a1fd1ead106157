// Image files made byte by byte, for layouts our writers never produce and for damaged or
// absurd headers that no library would write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace spumora_test {

using Bytes = std::vector<uint8_t>;

// Computes the CRC-32 that PNG chunks carry, bit by bit without a table. The register starts as
// all ones and is inverted at the end, so empty input gives 0.
inline uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // Bits are taken lowest first, so the register shifts right and the polynomial is in its
    // bit-reversed form.
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xffffffffu;
}

inline void PutBigEndian32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// The type must be four characters, since PutChunk writes it as it stands, without padding or
// checking.
struct PngChunk {
  std::string type;
  Bytes data;
};

inline void PutChunk(Bytes& out, const PngChunk& chunk) {
  // The length counts the data alone, not the type or the checksum.
  PutBigEndian32(out, uint32_t(chunk.data.size()));
  // Marks where the type begins, because the checksum covers type and data but not the length.
  const size_t start = out.size();
  out.insert(out.end(), chunk.type.begin(), chunk.type.end());
  out.insert(out.end(), chunk.data.begin(), chunk.data.end());
  PutBigEndian32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored (uncompressed) blocks.
inline Bytes StoredZlib(const Bytes& data) {
  Bytes out = {0x78, 0x01};
  size_t position = 0;
  // The body runs once even for empty data, since the stream needs a final block.
  do {
    // A stored block's length has 16 bits, so 70000 bytes become blocks of 65535 and 4465.
    const size_t size = std::min<size_t>(65535, data.size() - position);
    const bool last = position + size == data.size();
    out.push_back(last ? 1 : 0);
    out.push_back(uint8_t(size & 0xff));
    out.push_back(uint8_t(size >> 8));
    // The length is repeated with its bits inverted: a size of 3 is written 03 00 fc ff.
    out.push_back(uint8_t(~size & 0xff));
    out.push_back(uint8_t((~size >> 8) & 0xff));
    out.insert(out.end(), data.begin() + long(position), data.begin() + long(position + size));
    position += size;
  } while (position < data.size());
  // Adler-32 of the uncompressed data, which ends the stream, high byte first. Reducing both sums
  // at each byte keeps them within 16 bits.
  uint32_t a = 1, b = 0;
  for (const uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian32(out, b << 16 | a);
  return out;
}

// A PNG with the given header fields; `rows` are the raw scanlines without filter bytes.
// With `with_pixels` false the file stops after the header and the extra chunks.
inline Bytes CraftPng(uint32_t width, uint32_t height, uint8_t bit_depth, uint8_t colour_type,
                      const std::vector<Bytes>& rows, const std::vector<PngChunk>& extra = {},
                      bool with_pixels = true) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  PutBigEndian32(header, width);
  PutBigEndian32(header, height);
  header.insert(header.end(), {bit_depth, colour_type, 0, 0, 0});
  PutChunk(out, {"IHDR", header});
  // Extra chunks go before the pixel data, where a palette, for one, has to stand.
  for (const PngChunk& chunk : extra) PutChunk(out, chunk);
  if (!with_pixels) return out;
  Bytes raw;
  for (const Bytes& row : rows) {
    // Filter type 0 leaves the scanline as it is. Rows are not checked against the header, so a
    // test can claim 30000 x 30000 and supply four bytes.
    raw.push_back(0);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  PutChunk(out, {"IDAT", StoredZlib(raw)});
  PutChunk(out, {"IEND", {}});
  return out;
}

// A little-endian TIFF holding one 8-bit RGB strip of `strip` bytes, whatever size it claims.
inline Bytes CraftTiffHeader(uint32_t width, uint32_t height, const Bytes& strip) {
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  // The header, entry count, nine 12-byte entries and next-directory offset put the strip at byte
  // 122. Adding an entry means changing the 9 too.
  const uint32_t strip_offset = 8 + 2 + 9 * 12 + 4;
  // Tags must stay in ascending order. Type 3 is a 16-bit value, type 4 a 32-bit one; rows per
  // strip equals the height, so one strip covers the image.
  const Entry entries[] = {
      {256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 8},
      {259, 3, 1, 1},     {262, 3, 1, 2},      {273, 4, 1, strip_offset},
      {277, 3, 1, 3},     {278, 4, 1, height}, {279, 4, 1, uint32_t(strip.size())},
  };
  Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put16 = [&](uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  const auto put32 = [&](uint32_t v) {
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  };
  put16(uint16_t(std::size(entries)));
  for (const Entry& entry : entries) {
    put16(entry.tag);
    put16(entry.type);
    put32(entry.count);
    // A 16-bit value fills the first two bytes of the four-byte field, which in little-endian
    // order are the low ones.
    put32(entry.type == 3 ? entry.value & 0xffff : entry.value);
  }
  // A next-directory offset of zero ends the chain.
  put32(0);
  out.insert(out.end(), strip.begin(), strip.end());
  return out;
}

inline void PutLittleEndian32(Bytes& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

// Both corners are inclusive: 64 columns from 0 end at max_x 63, and max_x of -1 with min_x 0
// means no columns.
struct ExrBox {
  int32_t min_x, min_y, max_x, max_y;
};

// An uncompressed scanline EXR whose channels (named in alphabetical order) all hold floats from
// `sample(channel, x, y)`. With `with_pixels` false the file ends after its header.
template <class Sample>
Bytes CraftExr(const std::vector<std::string>& channels, ExrBox data, ExrBox display, Sample sample,
               bool with_pixels = true) {
  Bytes out = {0x76, 0x2f, 0x31, 0x01, 2, 0, 0, 0};
  // Each attribute is a zero-terminated name, a zero-terminated type, the value's size and the
  // value.
  const auto attribute = [&](const std::string& name, const std::string& type, const Bytes& value) {
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    out.insert(out.end(), type.begin(), type.end());
    out.push_back(0);
    PutLittleEndian32(out, uint32_t(value.size()));
    out.insert(out.end(), value.begin(), value.end());
  };
  const auto box = [](const ExrBox& b) {
    Bytes bytes;
    for (const int32_t v : {b.min_x, b.min_y, b.max_x, b.max_y})
      PutLittleEndian32(bytes, uint32_t(v));
    return bytes;
  };
  const auto float_bytes = [](float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Bytes bytes;
    PutLittleEndian32(bytes, bits);
    return bytes;
  };
  Bytes list;
  for (const std::string& name : channels) {
    list.insert(list.end(), name.begin(), name.end());
    // Ends the name, then gives pixel type 2 (float), four bytes of linearity flag and padding,
    // and a sampling step of 1 in x and y.
    list.insert(list.end(), {0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
  }
  list.push_back(0);
  attribute("channels", "chlist", list);
  attribute("compression", "compression", {0});
  attribute("dataWindow", "box2i", box(data));
  attribute("displayWindow", "box2i", box(display));
  attribute("lineOrder", "lineOrder", {0});
  attribute("pixelAspectRatio", "float", float_bytes(1.0f));
  attribute("screenWindowCenter", "v2f", Bytes(8, 0));
  attribute("screenWindowWidth", "float", float_bytes(1.0f));
  // An empty attribute name ends the header.
  out.push_back(0);
  if (!with_pixels) return out;
  // Widened before subtracting, since the span of two int32_t corners may not fit in 32 bits.
  const int64_t width = int64_t(data.max_x) - data.min_x + 1;
  const int64_t lines = int64_t(data.max_y) - data.min_y + 1;
  const uint64_t line_size = uint64_t(width) * 4 * channels.size();
  // Line data starts after a table of one 8-byte offset per line. Two channels three pixels wide
  // make 24 bytes a line, so offsets lie 32 apart, counting each line's y and size fields.
  uint64_t offset = out.size() + uint64_t(lines) * 8;
  for (int64_t line = 0; line < lines; ++line, offset += 8 + line_size) {
    PutLittleEndian32(out, uint32_t(offset));
    PutLittleEndian32(out, uint32_t(offset >> 32));
  }
  for (int32_t y = data.min_y; y <= data.max_y; ++y) {
    PutLittleEndian32(out, uint32_t(y));
    PutLittleEndian32(out, uint32_t(line_size));
    // Within a line, all of one channel's samples come before the next channel's, in the order of
    // the header's list.
    for (size_t c = 0; c < channels.size(); ++c) {
      for (int32_t x = data.min_x; x <= data.max_x; ++x) {
        const Bytes value = float_bytes(sample(c, x, y));
        out.insert(out.end(), value.begin(), value.end());
      }
    }
  }
  return out;
}

// Returns quietly if the file cannot be opened; the folder must already exist. Empty input still
// creates an empty file.
inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// A file that cannot be opened and an empty one both give an empty result.
inline Bytes ReadBytes(const std::filesystem::path& path) {
  Bytes bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  // An int keeps the byte 0xff distinct from EOF.
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(uint8_t(c));
  std::fclose(file);
  return bytes;
}

}  // namespace spumora_test
