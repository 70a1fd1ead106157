// The renderer's one interface to image files: an RGBA image in the file's own units, and reading
// and writing it by the path's extension. Failures are exceptions whose message names the path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace imageio {

// The sample type a file holds, which fixes its full value M: 255, 65535 or 1.0.
enum class SampleType { kU8, kU16, kF32 };
double FullValueOf(SampleType sample);

enum class ImageFormat { kPng, kExr, kTiff };

// What a file says beside its pixels that the renderer carries from its input to its outputs,
// and what it had to leave out.
struct ImageMetadata {
  // EXR: the display window's top-left corner; the image is the display window.
  int32_t origin_x = 0;
  int32_t origin_y = 0;
  // PNG: the colour-space chunks (gAMA, cHRM, sRGB, iCCP) as the file holds them.
  struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
  };
  std::vector<Chunk> png_colour_chunks;
  // TIFF: the ICC profile.
  std::vector<uint8_t> icc_profile;
  // EXR: the header's attributes other than those that describe the pixels' layout
  // (chromaticities, owner, capture date, ...), each as its type and value bytes.
  struct Attribute {
    std::string name;
    std::string type;
    std::vector<uint8_t> value;
  };
  std::vector<Attribute> exr_attributes;
  // What of the file the image leaves out ("overscan outside the display window", ...).
  std::vector<std::string> left_out;
};

// What of `metadata` a file of `format` cannot hold, and what the image left out, in words for
// one line; empty when everything is carried.
std::vector<std::string> NotCarried(const ImageMetadata& metadata, ImageFormat format);

// Straight (not premultiplied) RGBA, row-major, four samples a pixel, each of the file's own type
// in the range 0..M. The vector held is the sample type: uint8_t, uint16_t or float.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::variant<std::vector<uint8_t>, std::vector<uint16_t>, std::vector<float>> samples;
  std::shared_ptr<const ImageMetadata> metadata;  // none: the file said nothing more

  static Image Blank(int32_t width, int32_t height, SampleType sample);
  SampleType sample() const { return SampleType(samples.index()); }
  size_t sample_count() const;

  // The samples as their own type; throws std::bad_variant_access for another type.
  template <class Sample>
  std::vector<Sample>& all() {
    return std::get<std::vector<Sample>>(samples);
  }
  template <class Sample>
  const std::vector<Sample>& all() const {
    return std::get<std::vector<Sample>>(samples);
  }
  template <class Sample>
  Sample* row(int32_t y) {
    return all<Sample>().data() + size_t(y) * size_t(width) * 4;
  }
  template <class Sample>
  const Sample* row(int32_t y) const {
    return all<Sample>().data() + size_t(y) * size_t(width) * 4;
  }

  // One sample in the file's units, whatever its type: for code where speed does not matter.
  double value(size_t index) const;
  double value(int32_t x, int32_t y, int channel) const {
    return value((size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(channel));
  }
};

// The path's extension with its dot, in lower case ("clip.Mov" gives ".mov").
std::string LowerCaseExtension(const std::filesystem::path& path);
// From the extension, case-insensitively: .png, .exr, .tif, .tiff.
std::optional<ImageFormat> FormatOfPath(const std::filesystem::path& path);
// Whether the renderer reads `path` as a still image rather than offering it to the video reader:
// its extension names a still format, or it has none and its first bytes are a still's.
bool IsStillImagePath(const std::filesystem::path& path);
// What this build can do with the format: everything on Linux; on Windows PNG both ways and
// TIFF writing alone.
bool CanRead(ImageFormat format);
bool CanWrite(ImageFormat format);

// Whether this build writes compressed TIFF (Windows writes it uncompressed).
bool CanCompressTiff();

// The cores the codecs that work in parallel (OpenEXR's thread pool, shared by every file being
// read or written) may keep busy; 1 keeps each file's work on the thread that asked for it.
void SetCodecThreads(int threads);

inline constexpr int32_t kDefaultMaxImageSize = 30000;

struct ReadOptions {
  int32_t max_size =
      kDefaultMaxImageSize;  // largest width or height accepted, checked from the header
  // EXR: the layer whose channels are read ("beauty" for beauty.R, ...); empty: the channels
  // outside any layer, or else the one layer there is.
  std::string exr_layer;
};

// How hard the encoders work at making files small, by format.
enum class PngCompression { kFast, kDefault, kSmall };
enum class ExrCompression { kNone, kRle, kZips, kZip, kPiz, kPxr24, kB44, kDwaa, kDwab };
enum class TiffCompression { kNone, kLzw, kDeflate };

struct WriteOptions {
  bool exr_half = false;
  // EXR only: the image is the data window, placed at (data_x, data_y) inside a display window
  // of display_width x display_height. Zero sizes mean the display window is the image itself.
  int32_t display_width = 0;
  int32_t display_height = 0;
  int32_t data_x = 0;
  int32_t data_y = 0;
  // EXR only: colour stored straight rather than premultiplied, and the header says so, so that
  // reading the file gives back every sample to the bit (premultiplying loses the colour where
  // alpha is 0 and rounds it elsewhere). For reference images; other programs show such a file's
  // semi-transparent pixels too bright.
  bool exr_straight_colour = false;
  PngCompression png = PngCompression::kDefault;
  ExrCompression exr = ExrCompression::kZip;
  TiffCompression tiff = TiffCompression::kDeflate;
  // EXR only: the display window's top-left corner; the data window is placed from it.
  int32_t display_x = 0;
  int32_t display_y = 0;
  // Carried from the input where the format holds it.
  std::shared_ptr<const ImageMetadata> metadata;
};

struct ImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct ImageReadError : ImageError {
  using ImageError::ImageError;
};
struct ImageWriteError : ImageError {
  using ImageError::ImageError;
};

// What a file's header says, read without its pixels.
struct ImageHeader {
  int32_t width = 0;
  int32_t height = 0;
  SampleType sample = SampleType::kU8;
  // The channels as the file holds them: "RGBA", "RGB", "grey", "grey and alpha", or for EXR
  // their names ("A,B,G,R").
  std::string channels;
};

// Throws ImageReadError, for the same files ReadImage refuses from their header.
ImageHeader ReadImageHeader(const std::filesystem::path& path, const ReadOptions& options = {});

// Throws ImageReadError. EXR colour is un-premultiplied; a file without alpha reads as opaque.
Image ReadImage(const std::filesystem::path& path, const ReadOptions& options = {});

// Throws ImageWriteError. The file appears complete or not at all: it is written beside the target
// under a temporary name and renamed over it; missing folders are created. PNG holds U8 or U16
// images, TIFF all three sample types, EXR any (stored as float or half, premultiplied).
void WriteImage(const std::filesystem::path& path, const Image& image,
                const WriteOptions& options = {});

}  // namespace imageio
