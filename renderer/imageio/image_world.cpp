#include "renderer/imageio/image_world.h"

#include "renderer/imageio/world_pixel.h"

namespace imageio {
namespace {

template <class Pixel>
void FillWorld(const Image& image, minihost::World& world) {
  using Traits = WorldPixel<Pixel>;
  const double full = FullValueOf(image.sample);
  const auto channel = [&](float value) {
    return Traits::FromReal(double(value) * Traits::kFull / full);
  };
  for (int32_t y = 0; y < image.height; ++y) {
    Pixel* row = world.row<Pixel>(y);
    for (int32_t x = 0; x < image.width; ++x) {
      const float* sample = image.pixel(x, y);
      row[x] =
          Pixel{channel(sample[3]), channel(sample[0]), channel(sample[1]), channel(sample[2])};
    }
  }
  world.MarkPixelsChanged();
}

template <class Pixel>
void FillImage(const minihost::World& world, Image& image) {
  using Traits = WorldPixel<Pixel>;
  const double full = FullValueOf(image.sample);
  const auto sample = [&](double channel) {
    return float(image.sample == SampleType::kF32
                     ? channel / Traits::kFull
                     : detail::RescaleToInteger(channel, Traits::kFull, full, full));
  };
  for (int32_t y = 0; y < image.height; ++y) {
    const Pixel* row = world.row<Pixel>(y);
    for (int32_t x = 0; x < image.width; ++x) {
      float* out = image.pixel(x, y);
      out[0] = sample(row[x].red);
      out[1] = sample(row[x].green);
      out[2] = sample(row[x].blue);
      out[3] = sample(row[x].alpha);
    }
  }
}

}  // namespace

minihost::World ImageToWorld(const Image& image, minihost::Depth depth) {
  minihost::World world(depth, image.width, image.height);
  WithPixelType(depth, [&](auto pixel) { FillWorld<decltype(pixel)>(image, world); });
  return world;
}

Image WorldToImage(const minihost::World& world, SampleType sample) {
  Image image = Image::Blank(world.width(), world.height(), sample);
  WithPixelType(world.depth(), [&](auto pixel) { FillImage<decltype(pixel)>(world, image); });
  return image;
}

SampleType SampleTypeForOutput(ImageFormat format, minihost::Depth depth) {
  if (depth == minihost::Depth::k8) return SampleType::kU8;
  // 8-bit worlds have already returned, so a float world gives kU16 for PNG and falls through to
  // kF32 for other formats.
  if (depth == minihost::Depth::k16 || format == ImageFormat::kPng) return SampleType::kU16;
  return SampleType::kF32;
}

}  // namespace imageio
