/*
 * Converts single rows and whole images between file samples and world pixels. The public
 * conversions pass through one dispatch that turns the run-time depth and sample type into
 * template types, so the row loops run on a concrete pair and never test the format per pixel.
 * File samples are interleaved RGBA while a world pixel is initialised alpha first, so the loops
 * reorder channels as well as rescale them.
 */
#include "imageio/image_world.h"

#include <vector>

#include "imageio/world_pixel.h"

namespace imageio {
namespace {

template <class Pixel, class File>
void SamplesToWorldRow(const typename File::Sample* samples, Pixel* row, int32_t width) {
  using World = typename WorldPixel<Pixel>::Scale;
  for (int32_t x = 0; x < width; ++x, samples += 4) {
    // The initialisers follow the pixel's own order, alpha first, which is why file index 3 leads;
    // a wrong order would still compile, since the four values have one type.
    row[x] = Pixel{spumora::bridge::Rescale<File, World>(samples[3]),
                   spumora::bridge::Rescale<File, World>(samples[0]),
                   spumora::bridge::Rescale<File, World>(samples[1]),
                   spumora::bridge::Rescale<File, World>(samples[2])};
  }
}

template <class Pixel, class File>
void WorldRowToFileSamples(const Pixel* row, typename File::Sample* samples, int32_t width) {
  using World = typename WorldPixel<Pixel>::Scale;
  for (int32_t x = 0; x < width; ++x, samples += 4) {
    samples[0] = spumora::bridge::Rescale<World, File>(row[x].red);
    samples[1] = spumora::bridge::Rescale<World, File>(row[x].green);
    samples[2] = spumora::bridge::Rescale<World, File>(row[x].blue);
    samples[3] = spumora::bridge::Rescale<World, File>(row[x].alpha);
  }
}

// Calls `work` with a value-initialised pixel of the world's depth and a scale of the file's
// samples: the one dispatch every conversion goes through.
template <class Work>
void WithPixelAndScale(minihost::Depth depth, SampleType sample, Work&& work) {
  // The pixel and scale passed on only carry their types: callers take decltype of each and ignore
  // the values.
  WithPixelType(
      depth, [&](auto pixel) { WithSampleScale(sample, [&](auto scale) { work(pixel, scale); }); });
}

}  // namespace

void WorldRowToSamples(const minihost::World& world, int32_t y, SampleType sample, void* samples) {
  WithPixelAndScale(world.depth(), sample, [&](auto pixel, auto scale) {
    using Pixel = decltype(pixel);
    using File = decltype(scale);
    // The caller's buffer must be aligned for the file's sample type, since it is written through
    // a typed pointer.
    WorldRowToFileSamples<Pixel, File>(world.row<Pixel>(y),
                                       static_cast<typename File::Sample*>(samples), world.width());
  });
}

minihost::World ImageToWorld(const Image& image, minihost::Depth depth) {
  minihost::World world(depth, image.width, image.height);
  WithPixelAndScale(depth, image.sample(), [&](auto pixel, auto scale) {
    using Pixel = decltype(pixel);
    using File = decltype(scale);
    for (int32_t y = 0; y < image.height; ++y) {
      SamplesToWorldRow<Pixel, File>(image.row<typename File::Sample>(y), world.row<Pixel>(y),
                                     image.width);
    }
  });
  // The rows were filled through plain pointers, so the change is marked once, after the last
  // write.
  world.MarkPixelsChanged();
  return world;
}

Image WorldToImage(const minihost::World& world, SampleType sample) {
  Image image = Image::Blank(world.width(), world.height(), sample);
  WithPixelAndScale(world.depth(), sample, [&](auto pixel, auto scale) {
    using Pixel = decltype(pixel);
    using File = decltype(scale);
    for (int32_t y = 0; y < image.height; ++y) {
      WorldRowToFileSamples<Pixel, File>(world.row<Pixel>(y), image.row<typename File::Sample>(y),
                                         image.width);
    }
  });
  return image;
}

SampleType SampleTypeForOutput(ImageFormat format, minihost::Depth depth) {
  if (depth == minihost::Depth::k8) return SampleType::kU8;
  // 8-bit worlds have already returned, so a float world gives 16 bits for PNG and falls through
  // to float for other formats.
  if (depth == minihost::Depth::k16 || format == ImageFormat::kPng) return SampleType::kU16;
  return SampleType::kF32;
}

}  // namespace imageio
