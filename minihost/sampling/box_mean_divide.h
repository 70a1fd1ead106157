// A box mean's division of its channel totals by the box's extent, as one reciprocal and a
// multiplication per channel, with the result of the plain division every time.
#pragma once

#include <cmath>
#include <cstdint>

#include "minihost/sampling/sampler_simd.h"
#include "minihost/sampling/sampling_channels.h"

#if MINIHOST_SSE2_SAMPLERS
#include <emmintrin.h>

#include <cstring>
#endif

namespace minihost {

// The integer depths round the mean total / extent to nearest with halves upward:
// floor(fl(total / extent) + 0.5). total * fl(1 / extent) differs from fl(total / extent) by at
// most three units in the last place, below 2^-34 for a mean up to 65535, and the addition of 0.5
// rounds both within 2^-36 of the exact sums; so while total * reciprocal + 0.5 lies more than
// kRoundingMargin from an integer, both sides of the floor agree. Within the margin (a mean at or
// next to a half, as exact halves are) the plain division decides.
inline constexpr double kRoundingMargin = 1.0 / (1 << 24);

// The guesses are positive and below 2^31, so truncation is their floor.
inline double FloorOfGuess(double guess) { return double(int32_t(guess)); }

inline bool ClearOfRounding(double sum_plus_half) {
  const double fraction = sum_plus_half - FloorOfGuess(sum_plus_half);
  return fraction > kRoundingMargin && fraction < 1 - kRoundingMargin;
}

template <class Pixel>
auto MeanChannel(double total, double extent, double reciprocal) {
  using Traits = SampleDepth<Pixel>;
  if constexpr (std::is_floating_point_v<typename Traits::Sum>) {
    (void)reciprocal;
    return Traits::FromMean(total / extent);
  } else {
    const double guess = total * reciprocal + 0.5;
    if (ClearOfRounding(guess)) return decltype(Traits::FromMean(0.0))(FloorOfGuess(guess));
    return Traits::FromMean(total / extent);
  }
}

// The four channel totals' means as the pixel, the same as FromMean(total / extent) per channel.
template <class Pixel>
Pixel MeanPixel(double alpha, double red, double green, double blue, double extent) {
  const double reciprocal = 1 / extent;
  return Pixel{
      MeanChannel<Pixel>(alpha, extent, reciprocal), MeanChannel<Pixel>(red, extent, reciprocal),
      MeanChannel<Pixel>(green, extent, reciprocal), MeanChannel<Pixel>(blue, extent, reciprocal)};
}

#if MINIHOST_SSE2_SAMPLERS
// MeanPixel for the integer depths with the totals in two registers, (alpha, red) and
// (green, blue): the guarded reciprocal of MeanChannel in every lane, the plain division wherever
// a lane lies within the margin.
template <class Pixel>
Pixel MeanPixelLanes(__m128d low, __m128d high, double extent) {
  const __m128d reciprocal = _mm_set1_pd(1 / extent);
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d guess_low = _mm_add_pd(_mm_mul_pd(low, reciprocal), half);
  const __m128d guess_high = _mm_add_pd(_mm_mul_pd(high, reciprocal), half);
  // The guesses are positive, so truncation is the floor.
  const __m128i floor_low = _mm_cvttpd_epi32(guess_low);
  const __m128i floor_high = _mm_cvttpd_epi32(guess_high);
  const __m128d margin = _mm_set1_pd(kRoundingMargin);
  const __m128d beyond = _mm_set1_pd(1 - kRoundingMargin);
  const auto clear = [&](__m128d guess, __m128i floor) {
    const __m128d fraction = _mm_sub_pd(guess, _mm_cvtepi32_pd(floor));
    return _mm_movemask_pd(
        _mm_and_pd(_mm_cmpgt_pd(fraction, margin), _mm_cmplt_pd(fraction, beyond)));
  };
  if (clear(guess_low, floor_low) != 3 || clear(guess_high, floor_high) != 3) {
    alignas(16) double totals[4];
    _mm_store_pd(totals, low);
    _mm_store_pd(totals + 2, high);
    return MeanPixel<Pixel>(totals[0], totals[1], totals[2], totals[3], extent);
  }
  const __m128i lanes = _mm_unpacklo_epi64(floor_low, floor_high);
  Pixel out;
  if constexpr (sizeof(out.alpha) == 1) {
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(lanes, lanes), lanes);
    const int32_t packed = _mm_cvtsi128_si32(bytes);
    static_assert(sizeof out == sizeof packed);
    std::memcpy(&out, &packed, sizeof out);
  } else {
    // The low 16 bits of each lane, in order; the means are below 65536.
    const __m128i halves = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lanes, 0x08), 0x08);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&out), _mm_shuffle_epi32(halves, 0x08));
  }
  return out;
}

#endif

}  // namespace minihost
