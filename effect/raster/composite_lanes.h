// CompositeOver at 8 bits for four neighbouring output pixels at once, in SSE2 lanes, with the
// scalar operator's result to the bit: the same case analysis as lane masks, and the blend's
// integer quotients formed exactly in float lanes without the divide instruction.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "host/pf_types.h"

namespace spumora {
namespace composite_lanes {

// floor(n / d) in each lane for integers 0 <= n < 2^24 held exactly as floats, and d >= 1 with
// n / d <= 255 (every quotient of the 8-bit blend). rcpps is within a relative 1.5 x 2^-12 of
// 1 / d, so n x rcp(d) is within 0.1 of n / d and its truncation is the quotient or one off either
// way; the remainder n - q d, exact in floats as both terms stay below 2^24, says which. The
// estimate differs between processors; the corrected quotient does not.
inline __m128i DivideLanes(__m128 n, __m128 d, __m128 reciprocal) {
  __m128i q = _mm_cvttps_epi32(_mm_mul_ps(n, reciprocal));
  const __m128 remainder = _mm_sub_ps(n, _mm_mul_ps(_mm_cvtepi32_ps(q), d));
  // Masks are -1 where set: subtracting one adds a step, adding one takes a step back.
  q = _mm_sub_epi32(q, _mm_castps_si128(_mm_cmpge_ps(remainder, d)));
  q = _mm_add_epi32(q, _mm_castps_si128(_mm_cmplt_ps(remainder, _mm_setzero_ps())));
  return q;
}

inline __m128i Select(__m128i mask, __m128i if_set, __m128i otherwise) {
  return _mm_or_si128(_mm_and_si128(mask, if_set), _mm_andnot_si128(mask, otherwise));
}

// Four pixels of each, one pixel a 32-bit lane (alpha in the low byte, as the pixels lie in
// memory). DepthTraits<PF_Pixel>::Blend and the cases of CompositeOver, lane by lane.
inline __m128i CompositeOver4(__m128i src, __m128i dst) {
  const __m128i byte = _mm_set1_epi32(0xFF);
  const __m128i a = _mm_and_si128(dst, byte);
  const __m128i b = _mm_and_si128(src, byte);
  const __m128i zero = _mm_setzero_si128();
  const __m128i replaces = _mm_or_si128(_mm_cmpeq_epi32(a, zero), _mm_cmpeq_epi32(b, byte));
  const __m128i vanishes = _mm_cmpeq_epi32(b, zero);
  // Most of a bubble lies on empty output or is opaque: four copies need no blend.
  if (_mm_movemask_epi8(replaces) == 0xFFFF) return src;

  const __m128 full = _mm_set1_ps(255.0f);
  const __m128 af = _mm_cvtepi32_ps(a);
  const __m128 bf = _mm_cvtepi32_ps(b);
  const __m128 d = _mm_mul_ps(bf, full);
  const __m128 e = _mm_mul_ps(af, _mm_sub_ps(full, bf));
  const __m128 weight = _mm_add_ps(d, e);
  const __m128 reciprocal = _mm_rcp_ps(weight);

  // a + b - a b / 255 (truncated).
  const __m128i overlap = DivideLanes(_mm_mul_ps(af, bf), full, _mm_rcp_ps(full));
  __m128i blend = _mm_and_si128(_mm_sub_epi32(_mm_add_epi32(a, b), overlap), byte);
  for (int shift = 8; shift <= 24; shift += 8) {
    const __m128 s = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(src, shift), byte));
    const __m128 t = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(dst, shift), byte));
    const __m128 n = _mm_add_ps(_mm_mul_ps(s, d), _mm_mul_ps(t, e));
    const __m128i channel = DivideLanes(n, weight, reciprocal);
    blend = _mm_or_si128(blend, _mm_slli_epi32(_mm_and_si128(channel, byte), shift));
  }
  return Select(replaces, src, Select(vanishes, dst, blend));
}

inline __m128i LoadPixels4(const PF_Pixel* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void StorePixels4(PF_Pixel* p, __m128i pixels) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), pixels);
}

}  // namespace composite_lanes
}  // namespace spumora
#endif
