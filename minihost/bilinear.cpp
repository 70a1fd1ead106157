#include "minihost/bilinear.h"

#include <algorithm>
#include <type_traits>

#include "minihost/sampling_channels.h"

namespace minihost {
namespace {

constexpr uint64_t kOne = 1u << 16;

// The two pixels either side of a position on one axis and the weight of the second, 0 to 65535.
struct AxisTaps {
  int32_t first;
  int32_t second;
  uint32_t fraction;
};

inline AxisTaps TapsOnAxis(PF_Fixed v, int32_t size) {
  const int64_t clamped = std::clamp<int64_t>(v, 0, (int64_t{size} - 1) << 16);
  const auto first = static_cast<int32_t>(clamped >> 16);
  return AxisTaps{first, std::min(first + 1, size - 1), static_cast<uint32_t>(clamped & 0xFFFF)};
}

template <class Channel>
Channel InterpolateInteger(Channel c00, Channel c10, Channel c01, Channel c11, uint64_t fx, uint64_t fy) {
  const uint64_t top = c00 * (kOne - fx) + c10 * fx;
  const uint64_t bottom = c01 * (kOne - fx) + c11 * fx;
  return static_cast<Channel>((top * (kOne - fy) + bottom * fy + (uint64_t{1} << 31)) >> 32);
}

// Differences from the first tap, so equal taps give that tap back unchanged.
float InterpolateFloat(float c00, float c10, float c01, float c11, double wx, double wy) {
  const double top = c00 + (double(c10) - c00) * wx;
  const double bottom = c01 + (double(c11) - c01) * wx;
  return static_cast<float>(top + (bottom - top) * wy);
}

}  // namespace

template <class Pixel>
void BilinearSample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, Pixel& out) {
  const AxisTaps tx = TapsOnAxis(x, world.width);
  const AxisTaps ty = TapsOnAxis(y, world.height);
  const Pixel& p00 = PixelAt<Pixel>(world, tx.first, ty.first);
  const Pixel& p10 = PixelAt<Pixel>(world, tx.second, ty.first);
  const Pixel& p01 = PixelAt<Pixel>(world, tx.first, ty.second);
  const Pixel& p11 = PixelAt<Pixel>(world, tx.second, ty.second);
  const auto mix = [&](auto channel) {
    if constexpr (std::is_floating_point_v<decltype(p00.alpha)>) {
      return InterpolateFloat(p00.*channel, p10.*channel, p01.*channel, p11.*channel,
                              tx.fraction / 65536.0, ty.fraction / 65536.0);
    } else {
      return InterpolateInteger(p00.*channel, p10.*channel, p01.*channel, p11.*channel,
                                tx.fraction, ty.fraction);
    }
  };
  out.alpha = mix(&Pixel::alpha);
  out.red = mix(&Pixel::red);
  out.green = mix(&Pixel::green);
  out.blue = mix(&Pixel::blue);
}

template void BilinearSample<PF_Pixel>(const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_Pixel&);
template void BilinearSample<PF_Pixel16>(const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_Pixel16&);
template void BilinearSample<PF_PixelFloat>(const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_PixelFloat&);

}  // namespace minihost
