// A pixel's four channels, in memory order (alpha, red, green, blue), as the lanes of one SSE2
// register: 32-bit integers for the integer depths.
#pragma once

#include "minihost/sampling/sampler_simd.h"

#if MINIHOST_SSE2_SAMPLERS
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "host/pf_types.h"

namespace minihost {

inline __m128i ChannelLanes(const PF_Pixel& p) {
  int32_t packed;
  std::memcpy(&packed, &p, sizeof packed);
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero), zero);
}

inline __m128i ChannelLanes(const PF_Pixel16& p) {
  return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p)),
                            _mm_setzero_si128());
}

}  // namespace minihost
#endif
