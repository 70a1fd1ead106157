/*
 * Finds still codecs by format or file extension and clip containers by extension, and words the
 * lists of extensions. Each lookup scans the table from StillCodecs or ClipContainers, so the
 * first matching row wins and the lists keep table order. Paths are lower-cased before comparing,
 * so a table entry with a capital would never match.
 */
#include "imageio/codec_registry.h"

#include <algorithm>
#include <cctype>

#include "imageio/utf8_path.h"

namespace imageio {

std::string LowerCaseExtension(const std::filesystem::path& path) {
  std::string extension = Utf8Of(path.extension());
  // Taking unsigned char keeps UTF-8 bytes above 127 from reaching std::tolower as negative
  // values, which it does not accept.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension;
}

namespace detail {
namespace {

// "a, b or c".
std::string OrList(const std::vector<const char*>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    // Two items give "a or b", one stands alone, and none leaves the text empty.
    if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
    text += items[i];
  }
  return text;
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
    // A codec without an encoder is still listed for reading.
    if (for_reading ? codec->read != nullptr : codec->encode != nullptr)
      extensions.insert(extensions.end(), codec->extensions.begin(), codec->extensions.end());
  }
  return OrList(extensions);
}

const ClipContainer* ClipContainerOfPath(const std::filesystem::path& path) {
  const std::string extension = LowerCaseExtension(path);
  for (const ClipContainer& container : ClipContainers()) {
    // Points into the static table, so it outlives this call.
    if (extension == container.extension) return &container;
  }
  return nullptr;
}

std::string ClipExtensionList() {
  std::vector<const char*> extensions;
  for (const ClipContainer& container : ClipContainers()) extensions.push_back(container.extension);
  return OrList(extensions);
}

}  // namespace detail
}  // namespace imageio
