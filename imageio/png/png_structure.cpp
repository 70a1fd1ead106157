/*
 * Walks a PNG's chunks without inflating pixels and gathers the header, the colour chunks and the
 * amount of image data. One walker serves a file held in memory and a file on disk; they differ in
 * the read callback, in how many checksums are verified and in whether colour chunks are kept. The
 * resulting PngHeader feeds the size checks, the general ImageHeader and the metadata, and colour
 * chunks kept this way can be spliced into a newly encoded PNG.
 */
#include "imageio/png/png_structure.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "imageio/codecs.h"
#include "imageio/image_size.h"

namespace imageio::detail {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint32_t kLargestChunk = 0x7fffffffu;
constexpr uint64_t kLargestDeflateRatio = 1032;

// Lets unique_ptr close the file on each way out, exceptions included; it is not called for a null
// pointer.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

uint32_t BigEndian32(const uint8_t* bytes) {
  // The casts come before the shifts because a byte promotes to signed int, where 0x80 or more
  // shifted by 24 would not fit.
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  // Built on the first call and shared afterwards; initialisation of a local static is
  // thread-safe. Each entry is the effect of one byte value after eight single-bit steps.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return crc ^ 0xffffffffu;
}

// Other bytes become '?', so a damaged type cannot put control characters into an error message,
// nor match a chunk name compared later.
std::string ChunkName(const uint8_t* type) {
  std::string name;
  for (int i = 0; i < 4; ++i) {
    const bool letter = (type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z');
    name += letter ? char(type[i]) : '?';
  }
  return name;
}

// Bits per sample PNG allows for each colour type, and the samples a pixel of it holds.
bool BitDepthAllowed(uint8_t colour_type, uint8_t bits) {
  switch (colour_type) {
    case 0:
      return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
    case 3:
      return bits == 1 || bits == 2 || bits == 4 || bits == 8;
    case 2:
    case 4:
    case 6:
      return bits == 8 || bits == 16;
    default:
      return false;
  }
}

uint64_t SamplesPerPixel(uint8_t colour_type) {
  switch (colour_type) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    // Grey has one sample, and so does a palette pixel, whose sample is an index.
    default:
      return 1;
  }
}

[[noreturn]] void InvalidHeader(const std::string& what) {
  throw std::runtime_error("the PNG header is invalid: " + what);
}

PngHeader ReadHeaderChunk(const uint8_t* data, uint32_t length) {
  // Must come first: the reads below go up to data[12]. Sides of zero or beyond the limit are not
  // refused here but in CheckImageSize.
  if (length != 13) InvalidHeader("it holds " + std::to_string(length) + " bytes, not 13");
  PngHeader header;
  header.width = BigEndian32(data);
  header.height = BigEndian32(data + 4);
  header.bit_depth = data[8];
  header.colour_type = data[9];
  header.interlace = data[12];
  const uint8_t colour = header.colour_type;
  // Tested before the bit depth, which would refuse an unknown type too, but with a message
  // blaming the depth.
  if (colour != 0 && colour != 2 && colour != 3 && colour != 4 && colour != 6)
    InvalidHeader("colour type " + std::to_string(colour) + " does not exist");
  if (!BitDepthAllowed(header.colour_type, header.bit_depth)) {
    InvalidHeader(std::to_string(header.bit_depth) +
                  "-bit samples are not allowed for colour type " +
                  std::to_string(header.colour_type));
  }
  if (data[10] != 0 || data[11] != 0)
    InvalidHeader("its compression or filter method does not exist");
  if (header.interlace > 1)
    InvalidHeader("interlace method " + std::to_string(header.interlace) + " does not exist");
  return header;
}

// Walks the chunks through `read(at, size, out)`, which reads bytes inside the file. With the
// whole file at hand every critical chunk's checksum is checked; otherwise the header's alone.
template <class Read>
PngHeader WalkChunks(uint64_t file_size, std::span<const uint8_t> whole, Read read) {
  uint8_t signature[8] = {};
  // The size is tested before the read, since the callback for memory copies without checking
  // bounds.
  if (file_size < 8 || !read(0, 8, signature) || std::memcmp(signature, kSignature, 8) != 0)
    throw std::runtime_error("not a PNG file");
  PngHeader header;
  bool has_header = false, has_palette = false, ended = false;
  uint64_t at = 8;
  while (!ended) {
    uint8_t start[8];
    // Twelve bytes frame a chunk: length, type and checksum. The steps taken so far were checked
    // against the file's size, so at never exceeds it and the subtraction cannot wrap.
    if (file_size - at < 12 || !read(at, 8, start))
      throw std::runtime_error("the file is truncated");
    const uint32_t length = BigEndian32(start);
    const uint8_t* type = start + 4;
    // Compared by subtraction so that nothing overflows. With 100 bytes and a chunk at 33, 67
    // remain and 55 can be data, so a length of 56 is refused.
    if (length > kLargestChunk || file_size - at - 12 < length)
      throw std::runtime_error("the file is truncated");
    const std::string name = ChunkName(type);
    // A damaged ancillary chunk is skipped by the decoders; a damaged critical one is not.
    const bool critical = type[0] >= 'A' && type[0] <= 'Z';
    const bool first = !has_header;
    if (critical && (!whole.empty() || first)) {
      std::vector<uint8_t> own;
      // Either way checked points at the chunk's type, followed by its data and checksum, hence
      // the 8 bytes added to the length below. The length has been held against the file's size,
      // so the buffer cannot outgrow the file.
      const uint8_t* checked = whole.empty() ? nullptr : &whole[at + 4];
      if (!checked) {
        own.resize(size_t(length) + 8);
        if (!read(at + 4, own.size(), own.data()))
          throw std::runtime_error("the file is truncated");
        checked = own.data();
      }
      // The checksum covers type and data but not the length field, hence length + 4.
      if (Crc32(checked, size_t(length) + 4) != BigEndian32(checked + length + 4)) {
        throw std::runtime_error("the file is damaged: the checksum of its " + name +
                                 " chunk does not match");
      }
      if (first) {
        if (name != "IHDR")
          throw std::runtime_error("the file is damaged: it does not begin with its header (IHDR)");
        header = ReadHeaderChunk(checked + 4, length);
        has_header = true;
      }
    } else if (first) {
      throw std::runtime_error("the file is damaged: it does not begin with its header (IHDR)");
    }
    const bool colour_chunk = name == "gAMA" || name == "cHRM" || name == "sRGB" || name == "iCCP";
    // Kept only from a file in memory, so a header from ReadPngChunks has no colour chunks.
    if (colour_chunk && !whole.empty()) {
      const uint8_t* data = &whole[at + 8];
      header.colour_chunks.push_back({name, std::vector<uint8_t>(data, data + length)});
    }
    if (name == "PLTE") {
      has_palette = true;
    } else if (name == "tRNS") {
      header.transparency = true;
    } else if (name == "IDAT") {
      if (header.colour_type == 3 && !has_palette)
        throw std::runtime_error("the file has no palette (PLTE) before its image data");
      // Summed because one zlib stream may be split over several IDAT chunks.
      header.image_data_bytes += length;
    } else if (name == "IEND") {
      ended = true;
    }
    at += uint64_t(length) + 12;
  }
  // The walk stops after IEND, so this can be less than the file's size when other bytes follow.
  header.file_end = at;
  if (header.image_data_bytes == 0) throw std::runtime_error("the file holds no image data (IDAT)");
  return header;
}

}  // namespace

PngHeader CheckPngStructure(std::span<const uint8_t> file) {
  return WalkChunks(file.size(), file, [&](uint64_t at, size_t size, uint8_t* out) {
    std::memcpy(out, file.data() + at, size);
    return true;
  });
}

PngHeader ReadPngChunks(const std::filesystem::path& path) {
  // Cleared so that a failed open cannot report an older error; EIO stands in if the open sets
  // none.
  errno = 0;
#ifdef _WIN32
  std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path.c_str(), L"rb"));
#else
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
#endif
  if (!file) throw std::system_error(errno ? errno : EIO, std::generic_category());
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(path, error);
  if (error) throw std::system_error(error);
  // The empty span tells WalkChunks to fetch bytes through the callback and to verify the header's
  // checksum only.
  return WalkChunks(size, {}, [&](uint64_t at, size_t count, uint8_t* out) {
#ifdef _WIN32
    if (_fseeki64(file.get(), int64_t(at), SEEK_SET) != 0) return false;
#else
    if (fseeko(file.get(), off_t(at), SEEK_SET) != 0) return false;
#endif
    return std::fread(out, 1, count, file.get()) == count;
  });
}

std::vector<uint8_t> WithPngChunks(const std::vector<uint8_t>& png,
                                   const std::vector<ImageMetadata::Chunk>& chunks) {
  // Signature 8, chunk frame 12 and header data 13 make 33 bytes. Inserting right after IHDR keeps
  // the colour chunks ahead of the palette and image data, as PNG requires.
  constexpr size_t kAfterHeader = 8 + 12 + 13;
  if (png.size() < kAfterHeader) return png;
  std::vector<uint8_t> out(png.begin(), png.begin() + long(kAfterHeader));
  const auto put32 = [&](uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
  };
  for (const ImageMetadata::Chunk& chunk : chunks) {
    put32(uint32_t(chunk.data.size()));
    // Marks the type, just past the length, because the checksum starts there.
    const size_t start = out.size();
    out.insert(out.end(), chunk.type.begin(), chunk.type.end());
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    put32(Crc32(out.data() + start, out.size() - start));
  }
  out.insert(out.end(), png.begin() + long(kAfterHeader), png.end());
  return out;
}

std::shared_ptr<const ImageMetadata> PngMetadata(const PngHeader& header) {
  // Null stands for no colour chunks, so callers must test the pointer.
  if (header.colour_chunks.empty()) return nullptr;
  auto metadata = std::make_shared<ImageMetadata>();
  metadata->png_colour_chunks = header.colour_chunks;
  return metadata;
}

ImageHeader ImageHeaderOf(const PngHeader& png, const ReadOptions& options) {
  // Comes first because it bounds both sides by a 32-bit signed limit, which makes the int32_t
  // casts below lossless.
  CheckImageSize(png.width, png.height, options.max_size);
  CheckPngDataCanHoldImage(png);
  ImageHeader header;
  header.width = int32_t(png.width);
  header.height = int32_t(png.height);
  // Depths below 8 bits count as 8, matching what DecodePng delivers.
  header.sample = png.bit_depth == 16 ? SampleType::kU16 : SampleType::kU8;
  // In the colour type, bit 4 means alpha and bit 2 colour. Type 3 is a palette and counts as
  // colour, type 4 is grey with alpha and gives 0 for the test below, and type 6 has both.
  const bool alpha = (png.colour_type & 4) != 0 || png.transparency;
  header.channels = ChannelsText((png.colour_type & 3) != 0, alpha);
  return header;
}

void CheckPngDataCanHoldImage(const PngHeader& header) {
  // In doubles: the product of two 32-bit sides and a pixel's bits can pass 64 bits.
  const double needed = double(header.width) * double(header.height) * header.bit_depth *
                        double(SamplesPerPixel(header.colour_type)) / 8.0;
  // The zlib stream's own header and checksum hold no image bytes.
  const uint64_t payload = header.image_data_bytes > 6 ? header.image_data_bytes - 6 : 0;
  // A 1000 x 1000 image of 8-bit RGBA needs 4,000,000 bytes. With 3,882 bytes of image data the
  // payload is 3,876, which allows 4,000,032, so it passes; one byte less allows 3,999,000 and is
  // refused.
  if (needed > double(payload) * double(kLargestDeflateRatio)) {
    // Even the largest 32-bit sides at 16-bit RGBA give 21 digits, so the text fits.
    char bytes[32];
    std::snprintf(bytes, sizeof bytes, "%.0f", needed);
    throw std::runtime_error("its " + std::to_string(header.image_data_bytes) +
                             " bytes of image data cannot hold the " + bytes + " bytes of a " +
                             std::to_string(header.width) + " x " + std::to_string(header.height) +
                             " image");
  }
}

}  // namespace imageio::detail
