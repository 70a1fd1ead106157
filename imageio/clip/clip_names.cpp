// Which names are clips, the same on every system: Windows refuses a clip in words of its own
// rather than taking it for an unknown image type.
#include <string>
#include <vector>

#include "imageio/clip/clip_io.h"
#include "imageio/codec_registry.h"

namespace imageio {

bool IsClipOutputPath(const std::filesystem::path& path) {
  return detail::ClipContainerOfPath(path) != nullptr;
}

const std::vector<std::string>& ClipCodecNames() {
  static const std::vector<std::string> kNames = {"prores4444", "prores", "h264",
                                                  "ffv1",       "png",    "vp9"};
  return kNames;
}

}  // namespace imageio
