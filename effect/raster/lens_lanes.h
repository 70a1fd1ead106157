// The lens geometry of a run in SSE2 double lanes, two pixels at a time. Every lane takes the
// scalar code's operations in its order (IEEE add, multiply, divide and square root round the
// same in a lane as alone, and nothing is contracted), so each pixel gets the scalar result to
// the bit; the comparisons are written so that a NaN goes the scalar code's way too.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <limits>

#include "raster/bubble_setup.h"
#include "raster/frame_geometry.h"
#include "raster/metal_radii.h"

namespace spumora {
namespace lens_lanes {

inline constexpr bool kAvailable = true;

// Blend by a mask of whole 64-bit lanes.
inline __m128d Select(__m128d mask, __m128d if_set, __m128d otherwise) {
  return _mm_or_pd(_mm_and_pd(mask, if_set), _mm_andnot_pd(mask, otherwise));
}

// Two 32-bit results (the low lanes of cvttpd2dq) widened back to a mask of 64-bit lanes.
inline __m128d WideMask(__m128i low_lanes) {
  return _mm_castsi128_pd(_mm_unpacklo_epi32(low_lanes, low_lanes));
}

// SplitIntoPeriods and the odd-period test in lanes: the period k = trunc(v / P) (0 in the first
// period, where the scalar code skips the division: its quotient is below 1 there and v - 0 P is
// v), rem = v - k P, one period down when rem < 0. Returns rem, and sets `odd` to the lanes of an
// odd period. P must be finite in every lane the caller keeps.
inline __m128d SplitLanes(__m128d v, __m128d P, __m128d& odd) {
  const __m128i k_first = _mm_cvttpd_epi32(_mm_div_pd(v, P));
  const __m128d rem_first = _mm_sub_pd(v, _mm_mul_pd(_mm_cvtepi32_pd(k_first), P));
  const __m128d below = _mm_cmplt_pd(rem_first, _mm_setzero_pd());
  const __m128d rem = Select(below, _mm_add_pd(rem_first, P), rem_first);
  // below is all ones (-1) in the lanes that step down a period.
  const __m128i k = _mm_add_epi32(k_first, _mm_shuffle_epi32(_mm_castpd_si128(below), 0x08));
  odd = WideMask(_mm_cmpeq_epi32(_mm_and_si128(k, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
  return rem;
}

// Whether every lane lies in the first period, where the fold keeps v and the division is
// skipped.
inline bool AllInFirstPeriod(__m128d v, __m128d P) {
  const __m128d inside = _mm_and_pd(_mm_cmpge_pd(v, _mm_setzero_pd()), _mm_cmplt_pd(v, P));
  return _mm_movemask_pd(inside) == 3;
}

// MirrorFold(v, P) in lanes, P finite and positive.
inline __m128d MirrorFoldLanes(__m128d v, __m128d P) {
  if (AllInFirstPeriod(v, P)) return v;
  __m128d odd;
  const __m128d rem = SplitLanes(v, P, odd);
  return Select(odd, _mm_sub_pd(P, rem), rem);
}

// MetalFold(v, P_inner, r, P_max) in lanes, P_inner finite in the lanes kept.
inline __m128d MetalFoldLanes(__m128d v, __m128d P_inner, __m128d r, __m128d P_max) {
  __m128d rem;
  __m128d odd;
  if (AllInFirstPeriod(v, P_inner)) {
    rem = v;
    odd = _mm_setzero_pd();
  } else {
    rem = SplitLanes(v, P_inner, odd);
  }
  rem = _mm_add_pd(rem, r);
  return Select(odd, _mm_sub_pd(P_max, rem), rem);
}

// Whether both axes of every lane lie in their first periods, where MirrorFold keeps them.
inline bool BothInFirstPeriod(__m128d x, __m128d P_x, __m128d y, __m128d P_y) {
  const __m128d zero = _mm_setzero_pd();
  const __m128d inside_x = _mm_and_pd(_mm_cmpge_pd(x, zero), _mm_cmplt_pd(x, P_x));
  const __m128d inside_y = _mm_and_pd(_mm_cmpge_pd(y, zero), _mm_cmplt_pd(y, P_y));
  return _mm_movemask_pd(_mm_and_pd(inside_x, inside_y)) == 3;
}

// ToFixedPosition in lanes: truncation, with every value at or beyond the top of 16.16 (and
// NaN) held at the top, which minpd gives as it returns its second operand for a NaN and the
// top converts exactly; values below the bottom convert to its lowest value, as cvttpd2dq gives
// for any value out of range.
inline __m128i ToFixedLanes(__m128d v, __m128d scale_fixed) {
  const __m128d top = _mm_set1_pd(double(std::numeric_limits<int32_t>::max()));
  return _mm_cvttpd_epi32(_mm_min_pd(_mm_mul_pd(v, scale_fixed), top));
}

inline void StorePair(__m128i lanes, int32_t* out) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), lanes);
}

}  // namespace lens_lanes
}  // namespace spumora

#else

namespace spumora::lens_lanes {
inline constexpr bool kAvailable = false;
}  // namespace spumora::lens_lanes

#endif
