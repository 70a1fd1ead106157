// The format codecs behind image_io.h. Readers and encoders throw std::runtime_error with the
// reason alone; ReadImage and WriteImage add the path. Encoders produce the whole file in memory
// so that one careful writer puts every format on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "renderer/imageio/image_io.h"

namespace imageio::detail {

Image ReadPng(const std::filesystem::path& path, const ReadOptions& options);
Image ReadExr(const std::filesystem::path& path, const ReadOptions& options);
Image ReadTiff(const std::filesystem::path& path, const ReadOptions& options);

std::vector<uint8_t> EncodePng(const Image& image);
std::vector<uint8_t> EncodeExr(const Image& image, const WriteOptions& options);
std::vector<uint8_t> EncodeTiff(const Image& image);

}  // namespace imageio::detail
