// The codec table: the still codecs (each defined in its folder, by whichever library the build
// has for it) and the containers clips are written to.
#include "imageio/codec_registry.h"

namespace imageio::detail {

std::span<const StillCodec* const> StillCodecs() {
  static const StillCodec* const kAll[] = {&kPngCodec, &kExrCodec, &kTiffCodec};
  return kAll;
}

std::span<const ClipContainer> ClipContainers() {
  static const ClipContainer kAll[] = {
      {".mov", "QuickTime", "mov", "prores4444"},
      {".mkv", "Matroska", "matroska", "ffv1"},
      {".mp4", "MP4", "mp4", "h264"},
      {".webm", "WebM", "webm", "vp9"},
  };
  return kAll;
}

}  // namespace imageio::detail
