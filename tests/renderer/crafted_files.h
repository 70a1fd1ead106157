// Image files made byte by byte, for layouts our writers never produce and for damaged or
// absurd headers that no library would write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

namespace spumora_test {

using Bytes = std::vector<uint8_t>;

inline uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xffffffffu;
}

inline void PutBigEndian32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

struct PngChunk {
  std::string type;
  Bytes data;
};

inline void PutChunk(Bytes& out, const PngChunk& chunk) {
  PutBigEndian32(out, uint32_t(chunk.data.size()));
  const size_t start = out.size();
  out.insert(out.end(), chunk.type.begin(), chunk.type.end());
  out.insert(out.end(), chunk.data.begin(), chunk.data.end());
  PutBigEndian32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored (uncompressed) blocks.
inline Bytes StoredZlib(const Bytes& data) {
  Bytes out = {0x78, 0x01};
  size_t position = 0;
  do {
    const size_t size = std::min<size_t>(65535, data.size() - position);
    const bool last = position + size == data.size();
    out.push_back(last ? 1 : 0);
    out.push_back(uint8_t(size & 0xff));
    out.push_back(uint8_t(size >> 8));
    out.push_back(uint8_t(~size & 0xff));
    out.push_back(uint8_t((~size >> 8) & 0xff));
    out.insert(out.end(), data.begin() + long(position), data.begin() + long(position + size));
    position += size;
  } while (position < data.size());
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
  for (const PngChunk& chunk : extra) PutChunk(out, chunk);
  if (!with_pixels) return out;
  Bytes raw;
  for (const Bytes& row : rows) {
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
  const uint32_t strip_offset = 8 + 2 + 9 * 12 + 4;
  const Entry entries[] = {
      {256, 4, 1, width},       {257, 4, 1, height}, {258, 3, 1, 8},      {259, 3, 1, 1},
      {262, 3, 1, 2},           {273, 4, 1, strip_offset}, {277, 3, 1, 3}, {278, 4, 1, height},
      {279, 4, 1, uint32_t(strip.size())},
  };
  Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put16 = [&](uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  const auto put32 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  put16(uint16_t(std::size(entries)));
  for (const Entry& entry : entries) {
    put16(entry.tag);
    put16(entry.type);
    put32(entry.count);
    put32(entry.type == 3 ? entry.value & 0xffff : entry.value);
  }
  put32(0);
  out.insert(out.end(), strip.begin(), strip.end());
  return out;
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

inline Bytes ReadBytes(const std::filesystem::path& path) {
  Bytes bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(uint8_t(c));
  std::fclose(file);
  return bytes;
}

}  // namespace spumora_test
