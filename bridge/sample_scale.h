// Moving a sample from one full value to another (a file's to a world's and back, for every front
// end): round(v x to_full / from_full), halves up,
// clamped to the target's range. Between two integer scales this is done in integer arithmetic,
// which gives exactly what the real-valued formula gives; nothing here calls libm.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace spumora::bridge {

// Halves round up; exact for every double (x - whole is exact below 2^32), no libm call.
inline uint32_t RoundHalfUp(double value) {
  const auto whole = uint32_t(value);
  return whole + uint32_t(value - double(whole) >= 0.5);
}

// NaN and negative values become 0, values above `largest` become `largest`.
inline uint32_t RoundClamped(double value, uint32_t largest) {
  if (!(value > 0.0)) return 0;
  if (value >= double(largest)) return largest;
  return RoundHalfUp(value);
}

inline double RescaleToInteger(double value, double from_full, double to_full, double largest) {
  return double(RoundClamped(value * to_full / from_full, uint32_t(largest)));
}

// A scale of samples: the C++ type and, for integers, the full value (which is also the largest
// value a conversion produces).
template <class Value, uint32_t Full>
struct IntegerScale {
  using Sample = Value;
  static constexpr uint32_t kFull = Full;
};
struct FloatScale {
  using Sample = float;
};

using U8Scale = IntegerScale<uint8_t, 255>;
using U16Scale = IntegerScale<uint16_t, 65535>;
using World16Scale = IntegerScale<uint16_t, 32768>;

template <class Scale>
inline constexpr bool kIsFloatScale = std::is_same_v<Scale, FloatScale>;

// floor(v x T / F + 1/2) in 32 bits, F and T constants so that the division is a multiplication:
// (v T + F/2) / F for the even F of 16-bit worlds, whose channels may hold up to 65535; and
// (2 v T + F) / 2F for the odd F of files, whose samples never exceed F.
template <uint32_t F, uint32_t T>
inline uint32_t RescaleInteger(uint32_t value) {
  if constexpr (F == T) {
    return std::min(value, T);
  } else if constexpr (F % 2 == 0) {
    static_assert(uint64_t(65535) * T + F / 2 <= UINT32_MAX);
    return std::min((value * T + F / 2) / F, T);
  } else {
    static_assert(uint64_t(2) * F * T + F <= UINT32_MAX);
    return std::min((2 * value * T + F) / (2 * F), T);
  }
}

template <class From, class To>
inline typename To::Sample Rescale(typename From::Sample value) {
  using Out = typename To::Sample;
  if constexpr (kIsFloatScale<From> && kIsFloatScale<To>) {
    return value;
  } else if constexpr (kIsFloatScale<To>) {
    return float(double(value) / From::kFull);
  } else if constexpr (kIsFloatScale<From>) {
    return Out(RoundClamped(double(value) * To::kFull, To::kFull));
  } else {
    return Out(RescaleInteger<From::kFull, To::kFull>(value));
  }
}

}  // namespace spumora::bridge
