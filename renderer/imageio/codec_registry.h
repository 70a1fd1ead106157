// The still-image codecs this build holds, each described once: its name, the extensions it
// answers to, what it can hold, and its reader and encoder. What a build lacks is simply not in
// its table (or has no reader or encoder), so nothing else asks which platform it is on.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "renderer/imageio/codecs.h"
#include "renderer/imageio/image_io.h"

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

// The codec for `format` or for the path's extension; null when this build has none.
const StillCodec* CodecOf(ImageFormat format);
const StillCodec* CodecOfPath(const std::filesystem::path& path);

// ".png, .exr, .tif or .tiff": the extensions of the codecs that read (or write).
std::string ExtensionList(bool for_reading);

// The codec entries each codec file defines (EXR only where OpenEXR is linked).
extern const StillCodec kPngCodec;
extern const StillCodec kExrCodec;
extern const StillCodec kTiffCodec;

// PNG's encoder, with the input's colour chunks carried when the metadata holds them.
std::vector<uint8_t> EncodePngCarryingChunks(RowSource& rows, const WriteOptions& options);

}  // namespace imageio::detail
