// Preparing a layer at a downsampled resolution, as the host hands it to the effect then.
#include <algorithm>
#include <stdexcept>
#include <type_traits>

#include "minihost/host.h"

namespace minihost {
namespace {

// Rounds up so a partial last box still gets a pixel: 5 by 2 gives 4 / 2 + 1 = 3. Subtracting
// first avoids the overflow that size + factor - 1 could hit.
int32_t CeilDiv(int32_t size, int32_t factor) { return size <= 0 ? 0 : (size - 1) / factor + 1; }

// Plain division truncates toward zero, which would move negative origins the wrong way: -3 by 2
// gives -(4 / 2) = -2, not -1.
int32_t FloorDiv(int32_t value, int32_t factor) {
  return value >= 0 ? value / factor : -((-value + factor - 1) / factor);
}

template <class Channel>
Channel MeanOf(double sum, int64_t count) {
  if constexpr (std::is_floating_point_v<Channel>) {
    return Channel(sum / double(count));
  } else {
    // Adding half the count rounds to nearest, halves upward: a sum of 10 over 4 pixels gives 12 /
    // 4 = 3.
    return Channel((uint64_t(sum) + uint64_t(count) / 2) / uint64_t(count));
  }
}

template <class Pixel>
void AverageBoxes(const World& layer, World& out, int32_t fx, int32_t fy) {
  using Channel = decltype(Pixel::alpha);
  for (int32_t oy = 0; oy < out.height(); ++oy) {
    for (int32_t ox = 0; ox < out.width(); ++ox) {
      double a = 0, r = 0, g = 0, b = 0;  // exact: integer sums stay far below 2^53
      int64_t count = 0;
      // Boxes at the right and bottom edges are cut to the layer, and count holds only the pixels
      // really read. In a layer 5 wide with factor 2, the third box covers column 4 alone. As the
      // output size is rounded up, each box holds at least one pixel and the division by count is
      // never by zero.
      for (int32_t y = oy * fy; y < std::min((oy + 1) * fy, layer.height()); ++y) {
        for (int32_t x = ox * fx; x < std::min((ox + 1) * fx, layer.width()); ++x) {
          const Pixel& p = layer.at<Pixel>(x, y);
          a += p.alpha;
          r += p.red;
          g += p.green;
          b += p.blue;
          ++count;
        }
      }
      // The sums are of the channels in the layer's memory order.
      out.at<Pixel>(ox, oy) =
          InEffectOrder(layer.pf(), Pixel{MeanOf<Channel>(a, count), MeanOf<Channel>(r, count),
                                          MeanOf<Channel>(g, count), MeanOf<Channel>(b, count)});
    }
  }
}

}  // namespace

World Downsample(const World& layer, int32_t factor_x, int32_t factor_y) {
  if (factor_x < 1 || factor_y < 1) throw std::invalid_argument("downsample factors must be >= 1");
  World out(layer.depth(), CeilDiv(layer.width(), factor_x), CeilDiv(layer.height(), factor_y),
            FloorDiv(layer.pf().origin_x, factor_x), FloorDiv(layer.pf().origin_y, factor_y));
  // The pixel value passed in serves only to name the type that AverageBoxes is instantiated with.
  WithPixelType(layer.depth(),
                [&](auto pixel) { AverageBoxes<decltype(pixel)>(layer, out, factor_x, factor_y); });
  return out;
}

}  // namespace minihost
