// A whole file read into memory, from a file or a pipe, through the wide-character calls on
// Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace imageio::detail {

// Throws std::system_error with the system's reason, or std::runtime_error for a failed read.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);

}  // namespace imageio::detail
