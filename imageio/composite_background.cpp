#include "imageio/composite_background.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "imageio/world_pixel.h"

namespace imageio {
namespace {

// Straight RGBA in units of the full value.
struct Colour {
  double red = 0, green = 0, blue = 0, alpha = 0;
};

template <class Pixel>
Colour ColourOf(const Pixel& pixel) {
  const double full = WorldPixel<Pixel>::kFull;
  return {pixel.red / full, pixel.green / full, pixel.blue / full, pixel.alpha / full};
}

// An 8-bit channel has 256 values: each one's quotient, divided once, is the same double as the
// division above, without a division per channel of every pixel laid over.
template <>
Colour ColourOf(const PF_Pixel& pixel) {
  static const std::array<double, 256> kUnits = [] {
    std::array<double, 256> units{};
    for (size_t c = 0; c < units.size(); ++c) units[c] = double(c) / WorldPixel<PF_Pixel>::kFull;
    return units;
  }();
  return {kUnits[pixel.red], kUnits[pixel.green], kUnits[pixel.blue], kUnits[pixel.alpha]};
}

// Coverage outside 0..1 has no meaning as a weight, even where float channels hold such values.
double Coverage(double alpha) { return std::clamp(alpha, 0.0, 1.0); }

template <class Pixel>
void LayOver(Pixel& front, const Colour& back) {
  using Traits = WorldPixel<Pixel>;
  const Colour top = ColourOf(front);
  const double top_share = Coverage(top.alpha);
  const double back_share = Coverage(back.alpha) * (1.0 - top_share);
  const double alpha = top_share + back_share;
  if (alpha <= 0.0) {
    front = Pixel{};
    return;
  }
  const auto mix = [&](double top_channel, double back_channel) {
    return Traits::FromReal((top_channel * top_share + back_channel * back_share) / alpha *
                            Traits::kFull);
  };
  front = Pixel{Traits::FromReal(alpha * Traits::kFull), mix(top.red, back.red),
                mix(top.green, back.green), mix(top.blue, back.blue)};
}

// The effect leaves everything outside its bubbles clear (all bits zero), which is most of a
// frame. A clear pixel over an opaque colour gives one result wherever it lies, worked out once;
// over an opaque layer pixel of 8 or 16 bits it gives that pixel back exactly (c / full x full
// rounds to c), so it is copied without the arithmetic.
template <class Pixel>
bool IsClear(const Pixel& pixel) {
  static constexpr Pixel kClear{};
  return std::memcmp(&pixel, &kClear, sizeof pixel) == 0;
}

template <class Pixel>
bool ShowsThroughClear(const Pixel& back) {
  if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
    return false;  // float sums can turn a -0 of the layer into +0: the arithmetic decides
  } else {
    const auto full = decltype(back.alpha)(WorldPixel<Pixel>::kFull);
    return back.alpha == full && back.red <= full && back.green <= full && back.blue <= full;
  }
}

// Front pixels [left, right) of a row lie over the back row's pixels x + back_x; the rest of the
// row over transparency.
template <class Pixel>
void OverRow(Pixel* row, int32_t width, const Pixel* back_row, int32_t back_x, int32_t left,
             int32_t right) {
  for (int32_t x = 0; x < left; ++x) LayOver(row[x], Colour{});
  for (int32_t x = left; x < right; ++x) {
    const Pixel& back = back_row[x + back_x];
    if (IsClear(row[x]) && ShowsThroughClear(back))
      row[x] = back;
    else
      LayOver(row[x], ColourOf(back));
  }
  for (int32_t x = right; x < width; ++x) LayOver(row[x], Colour{});
}

template <class Pixel>
void OverWorld(minihost::World& front, const minihost::World& back, int32_t top, int32_t bottom,
               int32_t back_x, int32_t back_y) {
  const int64_t width = front.width();
  // The front columns over the back, the same in every row.
  const auto left = int32_t(std::clamp<int64_t>(-int64_t{back_x}, 0, width));
  const auto right = int32_t(std::clamp<int64_t>(int64_t{back.width()} - back_x, left, width));
  for (int32_t y = top; y < bottom; ++y) {
    const int64_t by = int64_t{y} + back_y;
    Pixel* row = front.row<Pixel>(y);
    if (by < 0 || by >= back.height())
      OverRow<Pixel>(row, front.width(), nullptr, 0, 0, 0);
    else
      OverRow(row, front.width(), back.row<Pixel>(int32_t(by)), back_x, left, right);
  }
}

template <class Pixel>
void OverColour(minihost::World& front, Rgb8 colour) {
  const Colour back{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0};
  Pixel clear_over_colour{};
  LayOver(clear_over_colour, back);
  for (int32_t y = 0; y < front.height(); ++y) {
    Pixel* row = front.row<Pixel>(y);
    for (int32_t x = 0; x < front.width(); ++x) {
      if (IsClear(row[x]))
        row[x] = clear_over_colour;
      else
        LayOver(row[x], back);
    }
  }
  front.MarkPixelsChanged();
}

}  // namespace

void CompositeOverWorld(minihost::World& front, const minihost::World& back, int32_t back_x,
                        int32_t back_y) {
  CompositeRowsOverWorld(front, back, 0, front.height(), back_x, back_y);
  front.MarkPixelsChanged();
}

void CompositeRowsOverWorld(minihost::World& front, const minihost::World& back, int32_t top,
                            int32_t bottom, int32_t back_x, int32_t back_y) {
  if (front.depth() != back.depth())
    throw std::invalid_argument("the background world has another depth");
  if (top < 0 || top > bottom || bottom > front.height())
    throw std::invalid_argument("rows " + std::to_string(top) + " to " + std::to_string(bottom) +
                                " are not within the front's " + std::to_string(front.height()));
  WithPixelType(front.depth(), [&](auto pixel) {
    OverWorld<decltype(pixel)>(front, back, top, bottom, back_x, back_y);
  });
}

void CompositeOverColour(minihost::World& front, Rgb8 colour) {
  WithPixelType(front.depth(), [&](auto pixel) { OverColour<decltype(pixel)>(front, colour); });
}

}  // namespace imageio
