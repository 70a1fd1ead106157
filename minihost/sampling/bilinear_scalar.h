// The plain form of the bilinear sample, channel by channel, for processors without SSE2 and for
// builds with SPUMORA_SCALAR_SAMPLERS. Each channel takes the operations of one lane of the SSE2
// form, so both give the same bits.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/pf_types.h"

namespace minihost {
namespace bilinear_scalar {

// The integer depths: row = c0 (65536 - fx) + c1 fx, below 2^32 for 16-bit channels;
// out = (top (65536 - fy) + bottom fy + 2^31) >> 32, rounded to nearest with halves upward.
template <class Channel>
inline Channel InterpolateChannel(const Channel* p00, const Channel* p10, const Channel* p01,
                                  const Channel* p11, size_t c, int32_t fx, int32_t fy) {
  const auto row = [c, fx](const Channel* first, const Channel* second) {
    return uint64_t(uint32_t(first[c]) * uint32_t(65536 - fx) + uint32_t(second[c]) * uint32_t(fx));
  };
  const uint64_t top = row(p00, p10);
  const uint64_t bottom = row(p01, p11);
  return Channel((top * uint64_t(65536 - fy) + bottom * uint64_t(fy) + (uint64_t{1} << 31)) >> 32);
}

template <class Pixel>
inline void InterpolateIntegers(const uint8_t* t00, const uint8_t* t10, const uint8_t* t01,
                                const uint8_t* t11, int32_t fx, int32_t fy, Pixel& out) {
  using Channel = decltype(out.alpha);
  Channel p00[4], p10[4], p01[4], p11[4], result[4];
  std::memcpy(p00, t00, sizeof p00);
  std::memcpy(p10, t10, sizeof p10);
  std::memcpy(p01, t01, sizeof p01);
  std::memcpy(p11, t11, sizeof p11);
  for (size_t c = 0; c < 4; ++c) result[c] = InterpolateChannel(p00, p10, p01, p11, c, fx, fy);
  std::memcpy(&out, result, sizeof out);
}

inline void Interpolate(const uint8_t* t00, const uint8_t* t10, const uint8_t* t01,
                        const uint8_t* t11, int32_t fx, int32_t fy, PF_Pixel& out) {
  InterpolateIntegers(t00, t10, t01, t11, fx, fy, out);
}

inline void Interpolate(const uint8_t* t00, const uint8_t* t10, const uint8_t* t01,
                        const uint8_t* t11, int32_t fx, int32_t fy, PF_Pixel16& out) {
  InterpolateIntegers(t00, t10, t01, t11, fx, fy, out);
}

// Float interpolates in double, as differences from the first tap.
inline void Interpolate(const uint8_t* t00, const uint8_t* t10, const uint8_t* t01,
                        const uint8_t* t11, int32_t fx, int32_t fy, PF_PixelFloat& out) {
  float p00[4], p10[4], p01[4], p11[4], result[4];
  std::memcpy(p00, t00, sizeof p00);
  std::memcpy(p10, t10, sizeof p10);
  std::memcpy(p01, t01, sizeof p01);
  std::memcpy(p11, t11, sizeof p11);
  const double wx = double(fx) / 65536.0;
  const double wy = double(fy) / 65536.0;
  for (size_t c = 0; c < 4; ++c) {
    const double c00 = p00[c], c10 = p10[c], c01 = p01[c], c11 = p11[c];
    const double top = c00 + (c10 - c00) * wx;
    const double bottom = c01 + (c11 - c01) * wx;
    result[c] = float(top + (bottom - top) * wy);
  }
  std::memcpy(&out, result, sizeof out);
}

}  // namespace bilinear_scalar
}  // namespace minihost
