// Which names are clips, the same on every system: Windows refuses a clip in words of its own
// rather than taking it for an unknown image type.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "renderer/imageio/clip/clip_io.h"
#include "renderer/imageio/utf8_path.h"

namespace imageio {

std::string LowerCaseExtension(const std::filesystem::path& path) {
  std::string extension = Utf8Of(path.extension());
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

bool IsClipOutputPath(const std::filesystem::path& path) {
  static const char* const kClipExtensions[] = {".mov", ".mkv", ".mp4", ".webm"};
  const std::string extension = LowerCaseExtension(path);
  return std::any_of(std::begin(kClipExtensions), std::end(kClipExtensions),
                     [&](const char* known) { return extension == known; });
}

const std::vector<std::string>& ClipCodecNames() {
  static const std::vector<std::string> kNames = {"prores4444", "prores", "h264",
                                                  "ffv1",       "png",    "vp9"};
  return kNames;
}

}  // namespace imageio
