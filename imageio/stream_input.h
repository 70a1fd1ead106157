// Images that come down a pipe or through standard input ("-"), and files whose name does not say
// their format: the format is told by the first bytes. A stream is read once, up to the end of
// its image; a PNG is decoded from memory, and EXR and TIFF, whose libraries move about in the
// file, are refused with that reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "imageio/image_io.h"

namespace imageio::detail {

// PNG, EXR or TIFF (BigTIFF too) by their signatures; none for anything else.
std::optional<ImageFormat> FormatOfContent(std::span<const uint8_t> start);

// The format by the first bytes of the regular file at `path`; none when they name none.
std::optional<ImageFormat> FormatOfFileContent(const std::filesystem::path& path);

// "-" as a file that can be opened again from its start (/dev/stdin) when standard input is a
// regular file (a shell's `< plate.exr`); otherwise `path` itself.
std::filesystem::path SeekableInput(const std::filesystem::path& path);

// Standard input ("-" after SeekableInput) or a pipe or socket.
bool IsStreamInput(const std::filesystem::path& path);

// Reads the stream's one image. Throws std::runtime_error with the reason alone: a terminal as
// standard input, an empty stream, no image signature, EXR or TIFF, or more bytes after the
// image's end (a stream of several images).
Image ReadStreamImage(const std::filesystem::path& path, const ReadOptions& options);

}  // namespace imageio::detail
