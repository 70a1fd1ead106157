// Bilinear interpolation of a world at a 16.16 position, pixel (i, j) centred at (i, j);
// positions outside the world read its edge pixels. Written inline so that the sampling suite's
// entry compiles into one function with it, as it runs once for every pixel of every bubble.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/pf_types.h"
#include "minihost/sampling/bilinear_scalar.h"
#include "minihost/sampling/sampler_simd.h"
#include "minihost/sampling/sampling_channels.h"

#if MINIHOST_SSE2_SAMPLERS
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace minihost {
namespace bilinear_detail {

// The four pixels around a position and the weights of the second column and row, 0 to 65535.
// Positions outside the world are clamped to it, so an edge pixel stands for its neighbour.
struct Taps {
  const uint8_t* p00;
  const uint8_t* p10;
  const uint8_t* p01;
  const uint8_t* p11;
  int32_t fx;
  int32_t fy;
};

// One axis of a position: the first tap, the step to the second (1, or 0 at the last pixel and
// at a one-pixel axis), and the second's weight. The same taps as clamping the position to
// [0, (size - 1) << 16] and splitting it, in 32 bits: the whole part is shifted out before it is
// compared, so neither end of 16.16 nor a world wider than 32767 pixels can overflow.
struct AxisTaps {
  int32_t first;
  int32_t step;
  int32_t fraction;
};

inline AxisTaps AxisAt(PF_Fixed position, int32_t size) {
  const int32_t last = size - 1;
  const int32_t whole = position >> 16;  // floor, for negative positions too
  // Between the first pixel and the last, as most positions are: one unsigned comparison.
  if (static_cast<uint32_t>(whole) < static_cast<uint32_t>(last)) {
    return AxisTaps{whole, 1, position & 0xFFFF};
  }
  const int32_t first = whole < 0 ? 0 : last;
  return AxisTaps{first, first < last ? 1 : 0, 0};
}

// The row addresses are formed once: the second row and the second column are steps from the
// first tap, not addresses of their own.
template <class Pixel>
inline Taps TapsAt(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y) {
  const AxisTaps across = AxisAt(x, world.width);
  const AxisTaps down = AxisAt(y, world.height);
  constexpr auto kSize = static_cast<ptrdiff_t>(sizeof(Pixel));
  const uint8_t* p00 = static_cast<const uint8_t*>(world.data) +
                       ptrdiff_t{down.first} * world.rowbytes + ptrdiff_t{across.first} * kSize;
  const ptrdiff_t column_step = ptrdiff_t{across.step} * kSize;
  const ptrdiff_t row_step = ptrdiff_t{down.step} * world.rowbytes;
  const uint8_t* p01 = p00 + row_step;
  return Taps{p00, p00 + column_step, p01, p01 + column_step, across.fraction, down.fraction};
}

#if MINIHOST_SSE2_SAMPLERS
// 16 bits, four channels side by side in 32-bit lanes:
//   row  = c0 (65536 - fx) + c1 fx, formed as c0 + c0 (65535 - fx) + c1 fx so that both weights
//          fit 16 bits; below 2^32 for 16-bit channels;
//   out  = (top (65536 - fy) + bottom fy + 2^31) >> 32, in 64 bits, which rounds to nearest with
//          halves upward.
// `pair` holds the row's two pixels as eight 16-bit channels, first pixel low.
inline __m128i RowSums(__m128i pair, __m128i weights) {
  const __m128i low = _mm_mullo_epi16(pair, weights);
  const __m128i high = _mm_mulhi_epu16(pair, weights);
  const __m128i first = _mm_unpacklo_epi16(low, high);
  const __m128i second = _mm_unpackhi_epi16(low, high);
  const __m128i first_channels = _mm_unpacklo_epi16(pair, _mm_setzero_si128());
  return _mm_add_epi32(_mm_add_epi32(first, second), first_channels);
}

// The four channels of the result in 32-bit lanes.
inline __m128i InterpolateIntegers(__m128i top_pair, __m128i bottom_pair, int32_t fx, int32_t fy) {
  // (fx + 1) 65535 = fx 2^16 + (65535 - fx): both weights in one 32-bit value, spread to four
  // 16-bit lanes each.
  const __m128i both = _mm_cvtsi32_si128(static_cast<int32_t>(uint32_t(fx + 1) * 65535u));
  const __m128i weights = _mm_shuffle_epi32(_mm_unpacklo_epi16(both, both), 0x50);
  const __m128i top = RowSums(top_pair, weights);
  const __m128i bottom = RowSums(bottom_pair, weights);
  const __m128i top_weight = _mm_set1_epi32(65536 - fy);
  const __m128i bottom_weight = _mm_set1_epi32(fy);
  const __m128i half = _mm_set1_epi64x(int64_t{1} << 31);
  // Channels 0 and 2 sit in the low halves of the 64-bit lanes, 1 and 3 in the high halves.
  const __m128i even = _mm_add_epi64(
      _mm_add_epi64(_mm_mul_epu32(top, top_weight), _mm_mul_epu32(bottom, bottom_weight)), half);
  const __m128i odd =
      _mm_add_epi64(_mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(top, 32), top_weight),
                                  _mm_mul_epu32(_mm_srli_epi64(bottom, 32), bottom_weight)),
                    half);
  // The high halves of the four sums: channels 0 2 1 3, put back in order.
  const __m128 high_halves =
      _mm_shuffle_ps(_mm_castsi128_ps(even), _mm_castsi128_ps(odd), _MM_SHUFFLE(3, 1, 3, 1));
  return _mm_shuffle_epi32(_mm_castps_si128(high_halves), _MM_SHUFFLE(3, 1, 2, 0));
}

inline __m128i Load4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

inline __m128i Load8(const uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// 8 bits: the same result from signed 16-bit products. With dx = c10 - c00, dy = c01 - c00,
// e = c11 - c10 - c01 + c00 and P = fx fy, the integer form's 64-bit sum is
//   2^32 c00 + 2^16 (fx dx + fy dy) + P e + 2^31,
// whose top bits are those of (2^16 c00 + fx dx + fy dy + floor(P e / 2^16) + 2^15) >> 16, every
// term of it below 2^27 in size at 8 bits. The weights go to 16-bit lanes as
//   2^16 c00 + fx dx + fy dy = (fx - 2^15) dx + (fy - 2^15) dy + 2^15 (c10 + c01);
//   floor(P e / 2^16) = h e + floor(l e / 2^16), where l is P's low half read as signed (2^16 less
//   when it is 2^15 or more) and h = (P + 2^15) >> 16 counts that 2^16 back; h is at most 65534,
//   P being at most 65535^2, and goes to a multiply-add as two halves of at most 32767.
inline void Interpolate(const Taps& t, PF_Pixel& out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c00 = _mm_unpacklo_epi8(Load4(t.p00), zero);
  const __m128i c10 = _mm_unpacklo_epi8(Load4(t.p10), zero);
  const __m128i c01 = _mm_unpacklo_epi8(Load4(t.p01), zero);
  const __m128i c11 = _mm_unpacklo_epi8(Load4(t.p11), zero);
  const __m128i dy = _mm_sub_epi16(c01, c00);
  const __m128i across = _mm_unpacklo_epi16(_mm_sub_epi16(c10, c00), dy);
  const __m128i e = _mm_sub_epi16(_mm_sub_epi16(c11, c10), dy);
  const __m128i twice_e = _mm_unpacklo_epi16(e, e);

  const auto fx = uint32_t(t.fx);
  const auto fy = uint32_t(t.fy);
  const uint32_t product = fx * fy;
  const uint32_t high = (product + 32768u) >> 16;
  const __m128i offset_weights = _mm_set1_epi32(int32_t(((fy << 16) | fx) ^ 0x80008000u));
  const __m128i high_halves = _mm_set1_epi32(int32_t(((high - (high >> 1)) << 16) | (high >> 1)));
  const __m128i low_half = _mm_set1_epi32(int32_t((product & 0xFFFFu) * 0x10001u));

  // 2^15 (c10 + c01 + 1): the sum in the high half of each 32-bit lane, halved.
  const __m128i corners = _mm_add_epi16(_mm_add_epi16(c10, c01), _mm_set1_epi16(1));
  const __m128i base = _mm_srli_epi32(_mm_unpacklo_epi16(zero, corners), 1);
  // The high half of l e, the same in both halves of each lane, taken from the upper one.
  const __m128i low_part = _mm_srai_epi32(_mm_mulhi_epi16(twice_e, low_half), 16);
  const __m128i sum = _mm_add_epi32(
      _mm_add_epi32(_mm_madd_epi16(across, offset_weights), _mm_madd_epi16(twice_e, high_halves)),
      _mm_add_epi32(low_part, base));
  const __m128i channels = _mm_srai_epi32(sum, 16);
  const int32_t packed =
      _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(channels, channels), zero));
  std::memcpy(&out, &packed, sizeof out);
}

inline void Interpolate(const Taps& t, PF_Pixel16& out) {
  const __m128i top = _mm_unpacklo_epi64(Load8(t.p00), Load8(t.p10));
  const __m128i bottom = _mm_unpacklo_epi64(Load8(t.p01), Load8(t.p11));
  const __m128i channels = InterpolateIntegers(top, bottom, t.fx, t.fy);
  // The low 16 bits of each lane, in order; the values are below 65536.
  const __m128i halves = _mm_shufflehi_epi16(_mm_shufflelo_epi16(channels, 0x08), 0x08);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&out), _mm_shuffle_epi32(halves, 0x08));
}

// Float interpolates in double, as differences from the first tap, so that equal taps give that
// tap back unchanged; two channels per register, each lane the same operations in the same order.
// The halves are joined in a register and stored once: two 8-byte stores read back as one 16-byte
// load cannot be forwarded, and stalled every float sample.
inline void Interpolate(const Taps& t, PF_PixelFloat& out) {
  const auto load = [](const uint8_t* p, int half) {
    return _mm_cvtps_pd(_mm_castsi128_ps(Load8(p + 8 * half)));
  };
  const __m128d wx = _mm_set1_pd(double(t.fx) / 65536.0);
  const __m128d wy = _mm_set1_pd(double(t.fy) / 65536.0);
  const auto mix = [&](int half) {
    const __m128d c00 = load(t.p00, half), c10 = load(t.p10, half);
    const __m128d c01 = load(t.p01, half), c11 = load(t.p11, half);
    const __m128d top = _mm_add_pd(c00, _mm_mul_pd(_mm_sub_pd(c10, c00), wx));
    const __m128d bottom = _mm_add_pd(c01, _mm_mul_pd(_mm_sub_pd(c11, c01), wx));
    return _mm_cvtpd_ps(_mm_add_pd(top, _mm_mul_pd(_mm_sub_pd(bottom, top), wy)));
  };
  static_assert(sizeof out == sizeof(__m128));
  _mm_storeu_ps(reinterpret_cast<float*>(&out), _mm_movelh_ps(mix(0), mix(1)));
}
#endif

// The scalar form of the same sample, in every build: the fallback, and what the SSE2 form is
// tested against.
template <class Pixel>
inline void InterpolateScalar(const Taps& t, Pixel& out) {
  bilinear_scalar::Interpolate(t.p00, t.p10, t.p01, t.p11, t.fx, t.fy, out);
}

}  // namespace bilinear_detail

// The world must be non-empty. Integer depths weigh with 16-bit fractions and round to nearest,
// halves upward; float interpolates in double. Both give a constant image's colour exactly.
template <class Pixel>
inline void BilinearSample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, Pixel& out) {
#if MINIHOST_SSE2_SAMPLERS
  bilinear_detail::Interpolate(bilinear_detail::TapsAt<Pixel>(world, x, y), out);
#else
  bilinear_detail::InterpolateScalar(bilinear_detail::TapsAt<Pixel>(world, x, y), out);
#endif
}

// BilinearSample at each of `count` points, for the run sampling suite: one call for a run. The
// world's record is read once: the samples' stores could otherwise be the record's for all the
// compiler knows, and it would read the record again for every point.
template <class Pixel>
inline void BilinearSampleRun(const PF_EffectWorld& world, const PF_Fixed* x, const PF_Fixed* y,
                              size_t count, Pixel* out) {
  const PF_EffectWorld record = world;
  for (size_t i = 0; i < count; ++i) BilinearSample(record, x[i], y[i], out[i]);
}

// The plain scalar form whatever the build, for comparison with BilinearSample.
template <class Pixel>
inline void ScalarBilinearSample(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, Pixel& out) {
  bilinear_detail::InterpolateScalar(bilinear_detail::TapsAt<Pixel>(world, x, y), out);
}

}  // namespace minihost
