#include "imageio/stream_input.h"
#include "imageio/terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "imageio/codecs.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace imageio::detail {
namespace fs = std::filesystem;
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint8_t kExrSignature[4] = {0x76, 0x2f, 0x31, 0x01};
// Little- and big-endian TIFF, then BigTIFF.
constexpr uint8_t kTiffSignatures[4][4] = {
    {'I', 'I', 42, 0}, {'M', 'M', 0, 42}, {'I', 'I', 43, 0}, {'M', 'M', 0, 43}};
// PNG allows no longer chunk; a longer length is damage, which the structure check names.
constexpr uint32_t kLargestChunk = 0x7fffffffu;

// Standard input stays open for the rest of the program.
struct StreamCloser {
  void operator()(std::FILE* file) const {
    if (file != stdin) std::fclose(file);
  }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

bool IsStandardInputName(const fs::path& path) { return path == "-"; }

Stream OpenStream(const fs::path& path) {
  if (IsStandardInputName(path)) {
    // Nothing would come until the user typed an image.
    if (IsTerminal(stdin)) {
      throw std::runtime_error(
          "it is a terminal; pipe a PNG image into it, as in: ffmpeg -i clip.mov -frames:v 1 "
          "-c:v png -f image2pipe - | spumora-render -i - -o out.png");
    }
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return Stream(stdin);
  }
  errno = 0;
#ifdef _WIN32
  Stream stream(_wfopen(path.c_str(), L"rb"));
#else
  Stream stream(std::fopen(path.c_str(), "rb"));
#endif
  if (!stream) throw std::system_error(errno ? errno : EIO, std::generic_category());
  return stream;
}

// Appends up to `count` bytes as they arrive; false when the stream ends first.
bool Append(std::FILE* stream, std::vector<uint8_t>& bytes, uint64_t count) {
  uint8_t block[65536];
  while (count > 0) {
    const size_t wanted = size_t(std::min<uint64_t>(count, sizeof block));
    const size_t got = std::fread(block, 1, wanted, stream);
    bytes.insert(bytes.end(), block, block + got);
    count -= got;
    if (got < wanted) {
      if (std::ferror(stream)) throw std::runtime_error("it could not be read");
      return false;
    }
  }
  return true;
}

uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// A chunk's name is four ASCII letters.
bool IsChunkName(const uint8_t* name) {
  return std::all_of(name, name + 4,
                     [](uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

// What a PNG of the IHDR's size can hold: its rows of up to 16-bit RGBA with their filter bytes
// (and Adam7's extra rows), deflate's few bytes a block of data that does not compress, and room
// for text and profiles beside the image. A stream that goes on past it is not read to its end.
uint64_t MostPngBytes(uint64_t width, uint64_t height) {
  constexpr uint64_t kBesideImage = 64ull << 20;
  const uint64_t rows = height * (1 + width * 8) + 7 * height;
  return rows + rows / 1024 + kBesideImage;
}

// The chunks after the signature up to and with IEND, and not a byte more: what follows may be
// the next image of a stream. False for a stream cut short or damaged, left for the structure
// check to name.
bool AppendPngChunks(std::FILE* stream, std::vector<uint8_t>& bytes, int32_t max_size) {
  uint64_t most = UINT64_MAX;
  for (;;) {
    const size_t at = bytes.size();
    if (!Append(stream, bytes, 8)) return false;
    const uint32_t length = BigEndian32(&bytes[at]);
    if (length > kLargestChunk || !IsChunkName(&bytes[at + 4])) return false;
    if (bytes.size() + uint64_t(length) + 4 > most) {
      throw std::runtime_error("it carries more than " + std::to_string(most) +
                               " bytes, more than a PNG image of its size holds; it is not one "
                               "PNG image");
    }
    if (!Append(stream, bytes, uint64_t(length) + 4)) return false;
    if (at == 8 && length >= 8 && std::memcmp(&bytes[at + 4], "IHDR", 4) == 0) {
      const uint64_t limit = uint64_t(std::max(max_size, 1));
      most = MostPngBytes(std::min<uint64_t>(BigEndian32(&bytes[at + 8]), limit),
                          std::min<uint64_t>(BigEndian32(&bytes[at + 12]), limit));
    }
    if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) return true;
  }
}

const char* FormatName(ImageFormat format) {
  return format == ImageFormat::kExr ? "EXR" : format == ImageFormat::kTiff ? "TIFF" : "PNG";
}

const char* Article(ImageFormat format) { return format == ImageFormat::kExr ? "an" : "a"; }

}  // namespace

std::optional<ImageFormat> FormatOfContent(std::span<const uint8_t> start) {
  const auto begins = [&](const uint8_t* signature, size_t size) {
    return start.size() >= size && std::memcmp(start.data(), signature, size) == 0;
  };
  if (begins(kPngSignature, sizeof kPngSignature)) return ImageFormat::kPng;
  if (begins(kExrSignature, sizeof kExrSignature)) return ImageFormat::kExr;
  for (const uint8_t(&signature)[4] : kTiffSignatures) {
    if (begins(signature, sizeof signature)) return ImageFormat::kTiff;
  }
  return std::nullopt;
}

std::optional<ImageFormat> FormatOfFileContent(const fs::path& path) {
  const Stream stream = OpenStream(path);
  std::vector<uint8_t> start;
  Append(stream.get(), start, sizeof kPngSignature);
  return FormatOfContent(start);
}

fs::path SeekableInput(const fs::path& path) {
#ifndef _WIN32
  struct stat status {};
  if (IsStandardInputName(path) && fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode))
    return "/dev/stdin";
#endif
  return path;
}

bool IsStreamInput(const fs::path& path) {
  if (IsStandardInputName(path)) return true;
  std::error_code error;
  const fs::file_type type = fs::status(path, error).type();
  return !error && (type == fs::file_type::fifo || type == fs::file_type::socket);
}

Image ReadStreamImage(const fs::path& path, const ReadOptions& options) {
  const Stream stream = OpenStream(path);
  std::vector<uint8_t> bytes;
  Append(stream.get(), bytes, sizeof kPngSignature);
  if (bytes.empty())
    throw std::runtime_error("nothing came through it; it should carry a PNG image");
  const std::optional<ImageFormat> format = FormatOfContent(bytes);
  if (!format) throw std::runtime_error("what comes through it is not a PNG image");
  if (*format != ImageFormat::kPng) {
    const std::string name = FormatName(*format);
    throw std::runtime_error(std::string("it carries ") + Article(*format) + " " + name +
                             " image, and " + name +
                             " files are read only from regular files, which the reader can move "
                             "about in; save the stream to a file first (a pipe can carry PNG)");
  }
  if (AppendPngChunks(stream.get(), bytes, options.max_size) && std::fgetc(stream.get()) != EOF) {
    throw std::runtime_error(
        "it goes on after its first image; a pipe is read once and gives one still layer for "
        "every frame, so it must carry a single PNG image (for a layer per frame, write the "
        "images to numbered files and give their pattern, as in -i frames/f_####.png)");
  }
  return DecodePng(bytes, options);
}

}  // namespace imageio::detail
