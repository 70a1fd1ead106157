// PNG through stb, for the build that has no libpng. stb writes 8-bit PNG; 16-bit files are
// assembled here from stb's deflate and our own chunk framing.
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "renderer/imageio/codecs.h"
#include "renderer/imageio/file_bytes.h"
#include "renderer/imageio/image_size.h"
#include "renderer/imageio/png_structure.h"

// stb_image_write exports its deflate but declares it only inside its implementation; the memory
// it returns comes from malloc.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len,
                                             int quality);

namespace imageio::detail {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

struct StbFree {
  void operator()(void* pixels) const { stbi_image_free(pixels); }
};

template <class Sample>
Image ImageFromSamples(const Sample* samples, int width, int height, SampleType type) {
  Image image = Image::Blank(width, height, type);
  std::vector<Sample>& values = image.all<Sample>();
  std::copy(samples, samples + values.size(), values.begin());
  return image;
}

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

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void AppendChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  AppendBigEndian(out, uint32_t(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  uint32_t crc = 0xffffffffu;
  for (size_t i = start; i < out.size(); ++i) crc = CrcTable()[(crc ^ out[i]) & 0xff] ^ (crc >> 8);
  AppendBigEndian(out, crc ^ 0xffffffffu);
}

std::vector<uint8_t> Encode16(RowSource& rows) {
  const size_t row_bytes = size_t(rows.width) * 8;
  std::vector<uint8_t> raw;
  raw.reserve((row_bytes + 1) * size_t(rows.height));
  for (int32_t y = 0; y < rows.height; ++y) {
    raw.push_back(0);  // no filter
    const auto* samples = static_cast<const uint16_t*>(rows.Row(y));
    for (size_t i = 0; i < size_t(rows.width) * 4; ++i) {
      raw.push_back(uint8_t(samples[i] >> 8));
      raw.push_back(uint8_t(samples[i] & 0xff));
    }
  }
  int compressed_size = 0;
  std::unique_ptr<unsigned char, decltype(&std::free)> compressed(
      stbi_zlib_compress(raw.data(), int(raw.size()), &compressed_size, 8), &std::free);
  if (!compressed) throw std::bad_alloc();

  std::vector<uint8_t> out(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  AppendBigEndian(header, uint32_t(rows.width));
  AppendBigEndian(header, uint32_t(rows.height));
  header.insert(header.end(),
                {16, 6, 0, 0, 0});  // 16 bits, RGBA, deflate, adaptive filters, no interlace
  AppendChunk(out, "IHDR", header.data(), header.size());
  AppendChunk(out, "IDAT", compressed.get(), size_t(compressed_size));
  AppendChunk(out, "IEND", nullptr, 0);
  return out;
}

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

std::vector<uint8_t> Encode8(RowSource& rows) {
  const size_t row_count = size_t(rows.width) * 4;
  std::vector<uint8_t> pixels(row_count * size_t(rows.height));
  for (int32_t y = 0; y < rows.height; ++y)
    std::memcpy(pixels.data() + size_t(y) * row_count, rows.Row(y), row_count);
  std::vector<uint8_t> out;
  if (!stbi_write_png_to_func(AppendBytes, &out, rows.width, rows.height, 4, pixels.data(),
                              rows.width * 4)) {
    throw std::runtime_error("the PNG file could not be encoded");
  }
  return out;
}

}  // namespace

// The header from the chunks before the first IDAT: IHDR's size, depth and colour type, and
// whether a tRNS chunk adds alpha; the chunks' data is skipped, not read.
ImageHeader ReadPngHeader(const std::filesystem::path& path, const ReadOptions& options) {
  return ImageHeaderOf(ReadPngChunks(path), options);
}

// stb's reasons are single words ("outofdata"); the file's structure has been checked, so what
// stb still finds is in the compressed data, said as libpng's build says it.
[[noreturn]] void FailDecoding() {
  const char* reason = stbi_failure_reason();
  if (reason && std::strcmp(reason, "outofmem") == 0) throw std::bad_alloc();
  const bool too_short = reason && std::strcmp(reason, "not enough pixels") == 0;
  throw std::runtime_error(too_short ? kPngDataTooShort : kPngDataCorrupt);
}

Image ReadPng(const std::filesystem::path& path, const ReadOptions& options) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  const PngHeader header = CheckPngStructure(bytes);
  ImageHeaderOf(header, options);
  if (bytes.size() > size_t(INT32_MAX)) throw std::runtime_error("the file is too large to read");
  const int size = int(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (header.bit_depth == 16) {
    std::unique_ptr<stbi_us, StbFree> samples(
        stbi_load_16_from_memory(bytes.data(), size, &width, &height, &channels, 4));
    if (!samples) FailDecoding();
    return ImageFromSamples(samples.get(), width, height, SampleType::kU16);
  }
  std::unique_ptr<stbi_uc, StbFree> samples(
      stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 4));
  if (!samples) FailDecoding();
  return ImageFromSamples(samples.get(), width, height, SampleType::kU8);
}

std::vector<uint8_t> EncodePng(RowSource& rows, const WriteOptions&) {
  if (rows.sample == SampleType::kU8) return Encode8(rows);
  if (rows.sample == SampleType::kU16) return Encode16(rows);
  FloatRowsAs16Bits deepened(rows);
  return Encode16(deepened);
}

}  // namespace imageio::detail
