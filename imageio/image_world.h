// Pixels between files and host worlds. A sample v of a file whose full value is M becomes
// round(v x FULL / M) in a world of 8 or 16 bits (FULL 255 or 32768) and v / M in a float world;
// the way back is round(v x M / FULL) clamped to the file's range, or v / FULL for float files.
// Between integers this is integer arithmetic, a row at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "imageio/image_io.h"
#include "minihost/world.h"

namespace imageio {

minihost::World ImageToWorld(const Image& image, minihost::Depth depth);
Image WorldToImage(const minihost::World& world, SampleType sample);

// One row of the world as straight RGBA file samples of `sample`'s type (4 x width of them).
void WorldRowToSamples(const minihost::World& world, int32_t y, SampleType sample, void* samples);

// The samples a file of `format` holds for a world of `depth`: PNG 8 bits for 8-bit worlds and
// 16 bits otherwise (float worlds are clamped to 0..1), TIFF and EXR the world's own precision.
SampleType SampleTypeForOutput(ImageFormat format, minihost::Depth depth);

// ReadImage, then ImageToWorld. Throws ImageReadError.
minihost::World ReadWorld(const std::filesystem::path& path, minihost::Depth depth,
                          const ReadOptions& options = {});

// The world's pixels written as `sample`s, converted a row at a time as the encoder takes them,
// with no whole-image copy in between. Throws ImageWriteError as WriteImage does.
void WriteWorld(const std::filesystem::path& path, const minihost::World& world, SampleType sample,
                const WriteOptions& options = {});

// The file WriteWorld would write, in memory, as the encoders make it. Throws std::exception.
std::vector<uint8_t> EncodeWorld(ImageFormat format, const minihost::World& world,
                                 SampleType sample, const WriteOptions& options = {});

}  // namespace imageio
