/*
 * Answers questions from the table StillCodecs() returns: both lookups scan it in order, the first
 * match winning and null meaning no match, and the extension list words the same table for
 * messages.
 */
#include "renderer/imageio/codec_registry.h"

#include <algorithm>
#include <cctype>

#include "renderer/imageio/utf8_path.h"

namespace imageio::detail {
namespace {

std::string LowerCaseExtension(const std::filesystem::path& path) {
  std::string extension = Utf8Of(path.extension());
  // std::tolower is undefined for negative values, so the bytes of a non-ASCII extension go in as
  // unsigned char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension;
}

}  // namespace

const StillCodec* CodecOf(ImageFormat format) {
  for (const StillCodec* codec : StillCodecs()) {
    if (codec->format == format) return codec;
  }
  return nullptr;
}

const StillCodec* CodecOfPath(const std::filesystem::path& path) {
  const std::string extension = LowerCaseExtension(path);
  for (const StillCodec* codec : StillCodecs()) {
    for (const char* known : codec->extensions) {
      if (extension == known) return codec;
    }
  }
  return nullptr;
}

std::string ExtensionList(bool for_reading) {
  std::vector<const char*> extensions;
  for (const StillCodec* codec : StillCodecs()) {
    if (for_reading ? codec->read != nullptr : codec->encode != nullptr)
      extensions.insert(extensions.end(), codec->extensions.begin(), codec->extensions.end());
  }
  std::string text;
  for (size_t i = 0; i < extensions.size(); ++i) {
    // Only the last joint is " or ": three extensions read ".a, .b or .c", and a single one gets
    // no joint.
    if (i > 0) text += i + 1 == extensions.size() ? " or " : ", ";
    text += extensions[i];
  }
  return text;
}

}  // namespace imageio::detail
