#include "bridge/pixel_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace spumora::bridge {
namespace {

// How each world pixel type meets its samples.
template <class Pixel>
struct SampleTraits;

template <>
struct SampleTraits<PF_Pixel> {
  using Sample = uint8_t;
  static constexpr Sample kFull = 255;
  static uint8_t ToWorld(Sample v) { return v; }
  static Sample FromWorld(uint8_t v) { return v; }
};

template <>
struct SampleTraits<PF_Pixel16> {
  using Sample = uint16_t;
  static constexpr Sample kFull = 65535;
  static uint16_t ToWorld(Sample v) { return WorldFrom16(v); }
  static Sample FromWorld(uint16_t v) { return SixteenFromWorld(v); }
};

template <>
struct SampleTraits<PF_PixelFloat> {
  using Sample = float;
  static constexpr Sample kFull = 1.0f;
  static float ToWorld(Sample v) { return v; }
  static Sample FromWorld(float v) { return v; }
};

// An 8-bit pixel's four bytes read as one word: the same bytes in the other order (RGBA against
// the world's ARGB) are that word rotated by one byte, which the compiler turns into wide moves
// and shuffles over a whole row.
constexpr int kRgbaRotation = std::endian::native == std::endian::little ? 8 : -8;

void RotateRow(const uint8_t* from, uint8_t* to, int32_t width, int rotation) {
  for (int32_t x = 0; x < width; ++x) {
    uint32_t word;
    std::memcpy(&word, from + 4 * size_t(x), 4);
    word = std::rotr(word, rotation);
    std::memcpy(to + 4 * size_t(x), &word, 4);
  }
}

template <class Sample>
Sample* RowOf(const PixelView& view, int32_t y) {
  return reinterpret_cast<Sample*>(static_cast<uint8_t*>(view.top_row) +
                                   ptrdiff_t{y} * view.row_bytes);
}

template <class Pixel>
void IntoWorld(const PixelView& source, minihost::World& world) {
  using Traits = SampleTraits<Pixel>;
  using Sample = typename Traits::Sample;
  if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
    if (source.channels == Channels::kRgba) {
      for (int32_t y = 0; y < source.height; ++y) {
        RotateRow(RowOf<uint8_t>(source, y), reinterpret_cast<uint8_t*>(world.row<PF_Pixel>(y)),
                  source.width, -kRgbaRotation);
      }
      world.MarkPixelsChanged();
      return;
    }
  }
  for (int32_t y = 0; y < source.height; ++y) {
    const Sample* in = RowOf<Sample>(source, y);
    Pixel* out = world.row<Pixel>(y);
    for (int32_t x = 0; x < source.width; ++x) {
      Pixel& p = out[x];
      switch (source.channels) {
        case Channels::kRgba:
          p.red = Traits::ToWorld(in[0]);
          p.green = Traits::ToWorld(in[1]);
          p.blue = Traits::ToWorld(in[2]);
          p.alpha = Traits::ToWorld(in[3]);
          in += 4;
          break;
        case Channels::kRgb:
          p.red = Traits::ToWorld(in[0]);
          p.green = Traits::ToWorld(in[1]);
          p.blue = Traits::ToWorld(in[2]);
          p.alpha = Traits::ToWorld(Traits::kFull);
          in += 3;
          break;
        case Channels::kAlpha:
          p.red = p.green = p.blue = p.alpha = Traits::ToWorld(in[0]);
          in += 1;
          break;
      }
    }
  }
  world.MarkPixelsChanged();
}

template <class Pixel>
void FromWorld(const minihost::World& world, int32_t left, int32_t top, const PixelView& target) {
  using Traits = SampleTraits<Pixel>;
  using Sample = typename Traits::Sample;
  if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
    for (int32_t y = 0; y < target.height; ++y) {
      RotateRow(reinterpret_cast<const uint8_t*>(world.row<PF_Pixel>(top + y) + left),
                RowOf<uint8_t>(target, y), target.width, kRgbaRotation);
    }
    return;
  }
  for (int32_t y = 0; y < target.height; ++y) {
    Sample* out = RowOf<Sample>(target, y);
    const Pixel* in = world.row<Pixel>(top + y) + left;
    for (int32_t x = 0; x < target.width; ++x, out += 4) {
      out[0] = Traits::FromWorld(in[x].red);
      out[1] = Traits::FromWorld(in[x].green);
      out[2] = Traits::FromWorld(in[x].blue);
      out[3] = Traits::FromWorld(in[x].alpha);
    }
  }
}

void CheckFits(const PixelView& view, const minihost::World& world, int32_t left, int32_t top) {
  if (left < 0 || top < 0 || view.width < 0 || view.height < 0 ||
      int64_t{left} + view.width > world.width() || int64_t{top} + view.height > world.height() ||
      DepthOf(view.sample) != world.depth() || (view.height > 0 && !view.top_row)) {
    throw std::invalid_argument("the image does not fit the effect's world in size or depth");
  }
}

}  // namespace

size_t BytesPerSample(SampleType sample) {
  switch (sample) {
    case SampleType::kU16:
      return 2;
    case SampleType::kF32:
      return 4;
    case SampleType::kU8:
      break;
  }
  return 1;
}

size_t BytesPerPixel(const PixelView& view) {
  const size_t channels = view.channels == Channels::kRgba  ? 4
                          : view.channels == Channels::kRgb ? 3
                                                            : 1;
  return channels * BytesPerSample(view.sample);
}

minihost::Depth DepthOf(SampleType sample) {
  switch (sample) {
    case SampleType::kU16:
      return minihost::Depth::k16;
    case SampleType::kF32:
      return minihost::Depth::k32;
    case SampleType::kU8:
      break;
  }
  return minihost::Depth::k8;
}

// round(v x 32768 / 65535), halves up, in integers.
uint16_t WorldFrom16(uint16_t sample) {
  return uint16_t((2u * sample * 32768u + 65535u) / (2u * 65535u));
}

// round(v x 65535 / 32768), halves up; channels above full come out full.
uint16_t SixteenFromWorld(uint16_t channel) {
  return uint16_t(std::min<uint32_t>((uint32_t{channel} * 65535u + 16384u) / 32768u, 65535u));
}

void CopyIntoWorld(const PixelView& source, minihost::World& world) {
  if (source.width != world.width() || source.height != world.height())
    throw std::invalid_argument("the image and the effect's world differ in size");
  CheckFits(source, world, 0, 0);
  minihost::WithPixelType(world.depth(),
                          [&](auto pixel) { IntoWorld<decltype(pixel)>(source, world); });
}

void CopyFromWorld(const minihost::World& world, int32_t left, int32_t top,
                   const PixelView& target) {
  CheckFits(target, world, left, top);
  if (target.channels != Channels::kRgba)
    throw std::invalid_argument("the effect's output is written as RGBA only");
  minihost::WithPixelType(
      world.depth(), [&](auto pixel) { FromWorld<decltype(pixel)>(world, left, top, target); });
}

}  // namespace spumora::bridge
