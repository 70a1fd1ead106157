#include "minihost/bilinear.h"

#include <algorithm>
#include <type_traits>

#include "minihost/sampling_channels.h"

namespace minihost {
namespace {

constexpr int64_t kOne = 1 << 16;

// The two pixels either side of a position on one axis and the weight of the second, 0 to 65535.
struct AxisTaps {
  int32_t first;
  int32_t second;
  int64_t fraction;
};

inline AxisTaps TapsOnAxis(PF_Fixed v, int32_t size) {
  const int64_t clamped = std::clamp<int64_t>(v, 0, (int64_t{size} - 1) << 16);
  const auto first = static_cast<int32_t>(clamped >> 16);
  return AxisTaps{first, std::min(first + 1, size - 1), clamped & 0xFFFF};
}

// The weighted sums c0 (1 - f) + c1 f written as c0 + (c1 - c0) f, which is the same integer with
// one product instead of two: top and bottom below 2^32 (16-bit channels times 2^16), the total
// below 2^49.
template <class Channel>
Channel InterpolateInteger(int64_t c00, int64_t c10, int64_t c01, int64_t c11, int64_t fx, int64_t fy) {
  const int64_t top = c00 * kOne + (c10 - c00) * fx;
  const int64_t bottom = c01 * kOne + (c11 - c01) * fx;
  return static_cast<Channel>((top * kOne + (bottom - top) * fy + (int64_t{1} << 31)) >> 32);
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
  const Pixel* row0 = &PixelAt<Pixel>(world, 0, ty.first);
  const Pixel* row1 = &PixelAt<Pixel>(world, 0, ty.second);
  const Pixel& p00 = row0[tx.first];
  const Pixel& p10 = row0[tx.second];
  const Pixel& p01 = row1[tx.first];
  const Pixel& p11 = row1[tx.second];
  const auto mix = [&](auto channel) {
    if constexpr (std::is_floating_point_v<decltype(p00.alpha)>) {
      return InterpolateFloat(p00.*channel, p10.*channel, p01.*channel, p11.*channel,
                              double(tx.fraction) / 65536.0, double(ty.fraction) / 65536.0);
    } else {
      return InterpolateInteger<decltype(p00.alpha)>(p00.*channel, p10.*channel, p01.*channel,
                                                     p11.*channel, tx.fraction, ty.fraction);
    }
  };
  // One store of the whole pixel: the caller reads it back whole at once, which a processor
  // cannot forward from four narrower stores.
  out = Pixel{mix(&Pixel::alpha), mix(&Pixel::red), mix(&Pixel::green), mix(&Pixel::blue)};
}

template void BilinearSample<PF_Pixel>(const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_Pixel&);
template void BilinearSample<PF_Pixel16>(const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_Pixel16&);
template void BilinearSample<PF_PixelFloat>(const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_PixelFloat&);

}  // namespace minihost
