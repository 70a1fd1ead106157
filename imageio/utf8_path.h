// File names travel through the program as UTF-8 text. On Windows a narrow string given to
// std::filesystem::path is read in the C library's code page, which cannot hold most names, so
// every name becomes a path and every path becomes text through these two.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace imageio {

inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace imageio
