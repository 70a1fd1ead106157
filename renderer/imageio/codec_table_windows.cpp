// The codecs of the Windows build, for which Debian ships no libpng, OpenEXR or libtiff: PNG both
// ways through stb, TIFF written uncompressed by our own writer, and no EXR.
#include "renderer/imageio/codec_registry.h"

namespace imageio::detail {

namespace {

// Known by name, so that a .exr file is refused as a format this build lacks.
const StillCodec kExrUnavailable = {
    .format = ImageFormat::kExr, .name = "EXR", .extensions = {".exr"}};

}  // namespace

std::span<const StillCodec* const> StillCodecs() {
  static const StillCodec* const kAll[] = {&kPngCodec, &kExrUnavailable, &kTiffCodec};
  return kAll;
}

// OpenEXR's thread pool does not exist here.
void SetExrThreads(int) {}

}  // namespace imageio::detail
