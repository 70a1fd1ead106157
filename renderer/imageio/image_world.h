// Pixels between files and host worlds. A sample v of a file whose full value is M becomes
// round(v x FULL / M) in a world of 8 or 16 bits (FULL 255 or 32768) and v / M in a float world;
// the way back is round(v x M / FULL) clamped to the file's range, or v / FULL for float files.
#pragma once

#include "minihost/world.h"
#include "renderer/imageio/image_io.h"

namespace imageio {

minihost::World ImageToWorld(const Image& image, minihost::Depth depth);
Image WorldToImage(const minihost::World& world, SampleType sample);

// The samples a file of `format` holds for a world of `depth`: PNG 8 bits for 8-bit worlds and
// 16 bits otherwise (float worlds are clamped to 0..1), TIFF and EXR the world's own precision.
SampleType SampleTypeForOutput(ImageFormat format, minihost::Depth depth);

}  // namespace imageio
