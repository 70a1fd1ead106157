// The chunk structure of a PNG file, checked before a decoder sees it, so that both decoders
// (libpng and stb) refuse damaged files in the same words, and a header that claims more pixels
// than the file's compressed data can hold is refused before anything is allocated for them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imageio/image_io.h"

namespace imageio::detail {

struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bit_depth = 0;
  uint8_t colour_type = 0;
  uint8_t interlace = 0;
  bool transparency = false;      // a tRNS chunk
  uint64_t image_data_bytes = 0;  // of all IDAT chunks together
  uint64_t file_end = 0;          // just past the IEND chunk; what follows is not this image
  // gAMA, cHRM, sRGB and iCCP, as the file holds them (with the whole file at hand only).
  std::vector<ImageMetadata::Chunk> colour_chunks;
};

// Throws std::runtime_error naming what is wrong: not a PNG file, cut short, a critical chunk
// whose checksum does not match, a header that PNG does not allow, no palette for a palette
// image, no image data.
PngHeader CheckPngStructure(std::span<const uint8_t> file);

// The same walk from the file itself, reading only the chunks' own headers (and the header
// chunk), so it is quick for any file size; only the header chunk's checksum is checked.
PngHeader ReadPngChunks(const std::filesystem::path& path);

// Throws std::runtime_error when the image data cannot decompress to the image's rows: deflate
// expands at most 1032-fold.
void CheckPngDataCanHoldImage(const PngHeader& header);

// The header of ReadImageHeader, once the size is checked against the limit and the data.
ImageHeader ImageHeaderOf(const PngHeader& png, const ReadOptions& options);

// `png` with `chunks` placed after its header chunk, each framed with its length and checksum.
std::vector<uint8_t> WithPngChunks(const std::vector<uint8_t>& png,
                                   const std::vector<ImageMetadata::Chunk>& chunks);

// The metadata an image read from a file of this structure carries; none without colour chunks.
std::shared_ptr<const ImageMetadata> PngMetadata(const PngHeader& header);

// The decoders' failures while decompressing, in one wording for both.
inline const char* const kPngDataTooShort = "the image data ends before the image's last row";
inline const char* const kPngDataCorrupt = "the compressed image data is corrupt";

}  // namespace imageio::detail
