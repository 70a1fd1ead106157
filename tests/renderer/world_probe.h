// Reading and writing one channel of a world pixel as a double, at whatever depth the world has.
#pragma once

#include "imageio/world_pixel.h"
#include "minihost/world.h"

namespace spumora_test {

enum Channel { kAlpha, kRed, kGreen, kBlue };

template <class Pixel>
auto& ChannelRef(Pixel& pixel, Channel channel) {
  switch (channel) {
    case kAlpha:
      return pixel.alpha;
    case kRed:
      return pixel.red;
    case kGreen:
      return pixel.green;
    case kBlue:
      break;
  }
  return pixel.blue;
}

inline double ChannelAt(const minihost::World& world, int32_t x, int32_t y, Channel channel) {
  return imageio::WithPixelType(world.depth(), [&](auto pixel) {
    auto copy = world.at<decltype(pixel)>(x, y);
    return double(ChannelRef(copy, channel));
  });
}

// Sets the channel to `value` in the depth's own units (rounded and clamped for integer depths).
inline void SetChannel(minihost::World& world, int32_t x, int32_t y, Channel channel,
                       double value) {
  imageio::WithPixelType(world.depth(), [&](auto pixel) {
    using Pixel = decltype(pixel);
    ChannelRef(world.at<Pixel>(x, y), channel) = imageio::WorldPixel<Pixel>::FromReal(value);
  });
}

inline double FullOf(minihost::Depth depth) {
  return imageio::WithPixelType(
      depth, [](auto pixel) { return imageio::WorldPixel<decltype(pixel)>::kFull; });
}

}  // namespace spumora_test
