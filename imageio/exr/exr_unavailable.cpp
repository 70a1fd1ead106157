// EXR in a build without OpenEXR (Debian ships no Windows build of it): the format is known by
// name, so that a .exr file is refused as a format this build lacks.
#include "imageio/codec_registry.h"

namespace imageio::detail {

const StillCodec kExrCodec = {.format = ImageFormat::kExr, .name = "EXR", .extensions = {".exr"}};

// OpenEXR's thread pool does not exist here.
void SetExrThreads(int) {}

}  // namespace imageio::detail
