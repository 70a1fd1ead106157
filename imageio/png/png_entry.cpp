// PNG's row of the codec table, the same whichever library reads the file (libpng or stb).
#include "imageio/codec_registry.h"

namespace imageio::detail {

const StillCodec kPngCodec = {
    .format = ImageFormat::kPng,
    .name = "PNG",
    .extensions = {".png"},
    .read_header = ReadPngHeader,
    .read = ReadPng,
    .encode = EncodePngCarryingChunks,
    .reads_streams = true,
    .holds_png_colour_chunks = true,
};

}  // namespace imageio::detail
