// The codec table: the still-image codecs this build holds, each described once (its name, the
// extensions it answers to, what it can hold, and its reader and encoder), and the containers
// clips are written to. What a build lacks has no reader or encoder in its row, so nothing else
// asks which platform it is on.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "imageio/codecs.h"
#include "imageio/image_io.h"

namespace imageio::detail {

struct StillCodec {
  ImageFormat format;
  const char* name;                     // "PNG"
  std::vector<const char*> extensions;  // lower case, with the dot: ".tif", ".tiff"
  ImageHeader (*read_header)(const std::filesystem::path&, const ReadOptions&) = nullptr;
  Image (*read)(const std::filesystem::path&, const ReadOptions&) = nullptr;
  std::vector<uint8_t> (*encode)(RowSource&, const WriteOptions&) = nullptr;
  // The reader works through a stream, so the file may be a pipe.
  bool reads_streams = false;
  // Whether the encoder compresses (--tiff-compression other than none).
  bool compresses = true;
  // What of ImageMetadata the format holds.
  bool holds_display_window = false;
  bool holds_png_colour_chunks = false;
  bool holds_icc_profile = false;
  bool holds_exr_attributes = false;
};

// Every codec of this build, in the order the messages list them.
std::span<const StillCodec* const> StillCodecs();

// A container clips are written to. Its row is in every build, so that a clip's name is taken for
// one where this build has no video (and refused in words of its own).
struct ClipContainer {
  const char* extension;      // lower case, with the dot: ".mov"
  const char* name;           // "QuickTime"
  const char* muxer;          // FFmpeg's name for it: "mov"
  const char* default_codec;  // as --codec takes it: "prores4444"
};

// Every clip container, in the order the messages list them.
std::span<const ClipContainer> ClipContainers();

// The container for the path's extension; null when it names none.
const ClipContainer* ClipContainerOfPath(const std::filesystem::path& path);

// ".mov, .mkv, .mp4 or .webm".
std::string ClipExtensionList();

// The codec for `format` or for the path's extension; null when this build has none.
const StillCodec* CodecOf(ImageFormat format);
const StillCodec* CodecOfPath(const std::filesystem::path& path);

// ".png, .exr, .tif or .tiff": the extensions of the codecs that read (or write).
std::string ExtensionList(bool for_reading);

// The rows each codec's folder defines, by whichever library the build has for it (EXR by name
// alone where OpenEXR is not linked).
extern const StillCodec kPngCodec;
extern const StillCodec kExrCodec;
extern const StillCodec kTiffCodec;

// PNG's encoder, with the input's colour chunks carried when the metadata holds them.
std::vector<uint8_t> EncodePngCarryingChunks(RowSource& rows, const WriteOptions& options);

}  // namespace imageio::detail
