// PNG reading through stb, for the build that has no libpng (writing is png_encoder.cpp).
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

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

#include "imageio/codec_registry.h"
#include "imageio/codecs.h"
#include "imageio/file_bytes.h"
#include "imageio/image_size.h"
#include "imageio/png/png_structure.h"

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
  return DecodePng(ReadWholeFile(path), options);
}

Image DecodePng(const std::vector<uint8_t>& bytes, const ReadOptions& options) {
  const PngHeader header = CheckPngStructure(bytes);
  ImageHeaderOf(header, options);
  if (bytes.size() > size_t(INT32_MAX)) throw std::runtime_error("the file is too large to read");
  const int size = int(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (header.bit_depth == 16) {
    std::unique_ptr<stbi_us, StbFree> samples(
        stbi_load_16_from_memory(bytes.data(), size, &width, &height, &channels, 4));
    if (!samples) FailDecoding();
    Image image = ImageFromSamples(samples.get(), width, height, SampleType::kU16);
    image.metadata = PngMetadata(header);
    return image;
  }
  std::unique_ptr<stbi_uc, StbFree> samples(
      stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 4));
  if (!samples) FailDecoding();
  Image image = ImageFromSamples(samples.get(), width, height, SampleType::kU8);
  image.metadata = PngMetadata(header);
  return image;
}

}  // namespace imageio::detail
