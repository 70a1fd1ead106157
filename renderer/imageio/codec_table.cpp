// The codecs of a build with libpng, OpenEXR and libtiff.
#include "renderer/imageio/codec_registry.h"

namespace imageio::detail {

std::span<const StillCodec* const> StillCodecs() {
  static const StillCodec* const kAll[] = {&kPngCodec, &kExrCodec, &kTiffCodec};
  return kAll;
}

}  // namespace imageio::detail
