// CompositeOver for neighbouring output pixels at once, in SSE2 lanes, with the scalar operator's
// result to the bit: the same case analysis as lane masks, the same arithmetic in the same order.
// 8 bits: four pixels, the blend's integer quotients formed exactly in float lanes without the
// divide instruction. 16 bits: two pixels, the quotients in double lanes. Float: four pixels,
// turned channel by channel. Each group first takes its samples' alphas times their factors, as
// DepthTraits::StoreAlpha forms them, in registers.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstddef>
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

// Four 8-bit pixels' alphas times their factors, truncated: the products, at most 255 for the
// factors of [0, 1] that shading forms, are the scalar code's doubles, and cvttpd2dq truncates
// as its conversion does (both take the low byte of the same 32-bit integer).
inline __m128i ScaleAlphas4(__m128i pixels, const double factors[4]) {
  const __m128i byte = _mm_set1_epi32(0xFF);
  const __m128i alpha = _mm_and_si128(pixels, byte);
  const __m128d low = _mm_mul_pd(_mm_cvtepi32_pd(alpha), _mm_loadu_pd(factors));
  const __m128d high =
      _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(alpha, 8)), _mm_loadu_pd(factors + 2));
  const __m128i scaled = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
  return _mm_or_si128(_mm_andnot_si128(byte, pixels), _mm_and_si128(scaled, byte));
}

inline __m128i LoadPixels4(const PF_Pixel* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void StorePixels4(PF_Pixel* p, __m128i pixels) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), pixels);
}

// floor(x) for 0 <= x < 2^31 in two double lanes, as two 32-bit integers in the low lanes.
inline __m128i FloorLanes(__m128d x) { return _mm_cvttpd_epi32(x); }

// floor(n / d) in two double lanes for integers 0 <= n < 2^53 and d >= 1, as DivideExact forms
// it: the same double reciprocal and product, then the remainder, exact in doubles, corrects the
// truncation by one step either way.
inline __m128d DivideLanes(__m128d n, __m128d d, __m128d reciprocal) {
  __m128d q = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_mul_pd(n, reciprocal)));
  const __m128d remainder = _mm_sub_pd(n, _mm_mul_pd(q, d));
  const __m128d one = _mm_set1_pd(1.0);
  q = _mm_add_pd(q, _mm_and_pd(_mm_cmpge_pd(remainder, d), one));
  q = _mm_sub_pd(q, _mm_and_pd(_mm_cmplt_pd(remainder, _mm_setzero_pd()), one));
  return q;
}

// Two 16-bit pixels' alphas (each pixel's lowest word) times their factors, truncated as the
// scalar conversion truncates, as ScaleAlphas4 does.
inline __m128i ScaleAlphas2(__m128i pixels, const double factors[2]) {
  const __m128i alpha_word = _mm_set1_epi64x(0xFFFF);
  // The two alphas into the low 32-bit lanes and the two results back, lanes 1 and 2 swapped.
  constexpr int kSwapMiddle = _MM_SHUFFLE(3, 1, 2, 0);
  const __m128i alphas = _mm_shuffle_epi32(_mm_and_si128(pixels, alpha_word), kSwapMiddle);
  const __m128d scaled = _mm_mul_pd(_mm_cvtepi32_pd(alphas), _mm_loadu_pd(factors));
  const __m128i back = _mm_shuffle_epi32(_mm_cvttpd_epi32(scaled), kSwapMiddle);
  return _mm_or_si128(_mm_andnot_si128(alpha_word, pixels), _mm_and_si128(back, alpha_word));
}

// Two 16-bit pixels of each, in one register. DepthTraits<PF_Pixel16>::Blend and the cases of
// CompositeOver, for pixels whose every channel is at most the full value 32768: there every
// product stays below 2^31 and is exact in doubles. Returns false, leaving out alone, where a
// channel lies beyond it, and the caller composites those pixels one at a time.
inline bool CompositeOver2(__m128i src, __m128i dst, __m128i& out) {
  const __m128i full16 = _mm_set1_epi16(short(-32768));
  if (_mm_movemask_epi8(
          _mm_cmpeq_epi16(_mm_or_si128(_mm_subs_epu16(src, full16), _mm_subs_epu16(dst, full16)),
                          _mm_setzero_si128())) != 0xFFFF) {
    return false;
  }
  const __m128i zero = _mm_setzero_si128();
  // Whole-pixel masks from each pixel's alpha word (its lowest).
  const __m128i pixel_alpha = _mm_set1_epi64x(0xFFFF);
  const auto alpha_is = [&](__m128i v, __m128i value) {
    const __m128i z = _mm_cmpeq_epi32(_mm_and_si128(v, pixel_alpha), value);
    return _mm_shuffle_epi32(z, _MM_SHUFFLE(2, 2, 0, 0));
  };
  const __m128i replaces = alpha_is(dst, zero);
  // Most of a bubble lies on empty output or is opaque. An opaque source's blend, its weight e
  // 0, is the source itself: where both pixels are either, the blend is not formed.
  if (_mm_movemask_epi8(_mm_or_si128(replaces, alpha_is(src, _mm_set1_epi64x(32768)))) == 0xFFFF) {
    out = src;
    return true;
  }
  // Channel by channel across the two pixels: [alpha alpha red red] and [green green blue blue].
  const auto channels = [zero](__m128i v, __m128i& ar, __m128i& gb) {
    const __m128i p0 = _mm_unpacklo_epi16(v, zero);
    const __m128i p1 = _mm_unpackhi_epi16(v, zero);
    ar = _mm_unpacklo_epi32(p0, p1);
    gb = _mm_unpackhi_epi32(p0, p1);
  };
  __m128i src_ar, src_gb, dst_ar, dst_gb;
  channels(src, src_ar, src_gb);
  channels(dst, dst_ar, dst_gb);
  const auto low = [](__m128i v) { return _mm_cvtepi32_pd(v); };
  const auto high = [](__m128i v) { return _mm_cvtepi32_pd(_mm_srli_si128(v, 8)); };

  const __m128d full = _mm_set1_pd(32768.0);
  const __m128d shift = _mm_set1_pd(1.0 / 32768.0);
  const __m128d a = low(dst_ar);
  const __m128d b = low(src_ar);
  const __m128d e =
      _mm_cvtepi32_pd(FloorLanes(_mm_mul_pd(_mm_mul_pd(_mm_sub_pd(full, b), a), shift)));
  const __m128d weight = _mm_add_pd(b, e);
  const __m128d reciprocal = _mm_div_pd(_mm_set1_pd(1.0), weight);
  const auto mix = [&](__m128d s, __m128d t) {
    return _mm_cvttpd_epi32(
        DivideLanes(_mm_add_pd(_mm_mul_pd(s, b), _mm_mul_pd(t, e)), weight, reciprocal));
  };
  const __m128i alpha = _mm_sub_epi32(_mm_add_epi32(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b)),
                                      FloorLanes(_mm_mul_pd(_mm_mul_pd(a, b), shift)));
  const __m128i red = mix(high(src_ar), high(dst_ar));
  const __m128i green = mix(low(src_gb), low(dst_gb));
  const __m128i blue = mix(high(src_gb), high(dst_gb));

  // Back to pixels; the 32-bit values, at most 65535, are moved down by 32768 to pack them with
  // signed saturation that never saturates, and moved back.
  const __m128i ar = _mm_unpacklo_epi32(alpha, red);
  const __m128i gb = _mm_unpacklo_epi32(green, blue);
  const __m128i bias = _mm_set1_epi32(32768);
  const __m128i blend =
      _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(_mm_unpacklo_epi64(ar, gb), bias),
                                    _mm_sub_epi32(_mm_unpackhi_epi64(ar, gb), bias)),
                    full16);

  const __m128i vanishes = alpha_is(src, zero);
  out = Select(replaces, src, Select(vanishes, dst, blend));
  return true;
}

// Four float pixels of each, one pixel a register (alpha in the lowest lane), turned into one
// register a channel. DepthTraits<PF_PixelFloat>::Blend and the cases of CompositeOver, in the
// scalar code's order of operations, its one division a lane.
inline void CompositeOver4(const __m128 src[4], const __m128 dst[4], __m128 out[4]) {
  __m128 sa = src[0], sr = src[1], sg = src[2], sb = src[3];
  __m128 da = dst[0], dr = dst[1], dg = dst[2], db = dst[3];
  _MM_TRANSPOSE4_PS(sa, sr, sg, sb);
  _MM_TRANSPOSE4_PS(da, dr, dg, db);
  const __m128 zero = _mm_setzero_ps();
  const __m128 replaces = _mm_cmple_ps(da, zero);
  // Most of a bubble lies on empty output: four copies need no blend.
  if (_mm_movemask_ps(replaces) == 0xF) {
    for (int i = 0; i < 4; ++i) out[i] = src[i];
    return;
  }
  const __m128 vanishes = _mm_cmple_ps(sa, zero);
  const auto select = [](__m128 mask, __m128 if_set, __m128 otherwise) {
    return _mm_or_ps(_mm_and_ps(mask, if_set), _mm_andnot_ps(mask, otherwise));
  };
  const __m128 e = _mm_mul_ps(da, _mm_sub_ps(_mm_set1_ps(1.0f), sa));
  const __m128 scale = _mm_div_ps(_mm_set1_ps(1.0f), _mm_add_ps(e, sa));
  const auto mix = [&](__m128 s, __m128 t) {
    const __m128 blend = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(t, e), _mm_mul_ps(s, sa)), scale);
    return select(replaces, s, select(vanishes, t, blend));
  };
  __m128 a = select(replaces, sa,
                    select(vanishes, da, _mm_sub_ps(_mm_add_ps(da, sa), _mm_mul_ps(da, sa))));
  __m128 r = mix(sr, dr);
  __m128 g = mix(sg, dg);
  __m128 b = mix(sb, db);
  _MM_TRANSPOSE4_PS(a, r, g, b);
  out[0] = a;
  out[1] = r;
  out[2] = g;
  out[3] = b;
}

// A float pixel's alpha (its lowest lane) times its factor, in double and rounded back to float
// as the scalar code's conversion rounds; the other channels kept.
inline __m128 ScaleAlpha(__m128 pixel, double factor) {
  const __m128d product = _mm_mul_sd(_mm_cvtss_sd(_mm_setzero_pd(), pixel), _mm_set_sd(factor));
  return _mm_cvtsd_ss(pixel, product);
}

// A group of neighbouring pixels composited at once, the same call for the three depths:
// kPixels samples, each alpha times its factor, laid over as many output pixels. Composite
// returns false where the group is left to the one-pixel code.
template <class Pixel>
struct LaneGroup;

template <>
struct LaneGroup<PF_Pixel> {
  static constexpr size_t kPixels = 4;
  static bool Composite(const PF_Pixel* src, const double* factors, PF_Pixel* out) {
    StorePixels4(out, CompositeOver4(ScaleAlphas4(LoadPixels4(src), factors), LoadPixels4(out)));
    return true;
  }
};

template <>
struct LaneGroup<PF_Pixel16> {
  static constexpr size_t kPixels = 2;
  static bool Composite(const PF_Pixel16* src, const double* factors, PF_Pixel16* out) {
    const auto load = [](const PF_Pixel16* p) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    __m128i result;
    if (!CompositeOver2(ScaleAlphas2(load(src), factors), load(out), result)) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
    return true;
  }
};

template <>
struct LaneGroup<PF_PixelFloat> {
  static constexpr size_t kPixels = 4;
  static bool Composite(const PF_PixelFloat* src, const double* factors, PF_PixelFloat* out) {
    __m128 s[4], d[4], r[4];
    for (int i = 0; i < 4; ++i) {
      s[i] = ScaleAlpha(_mm_loadu_ps(&src[i].alpha), factors[i]);
      d[i] = _mm_loadu_ps(&out[i].alpha);
    }
    CompositeOver4(s, d, r);
    for (int i = 0; i < 4; ++i) _mm_storeu_ps(&out[i].alpha, r[i]);
    return true;
  }
};

}  // namespace composite_lanes
}  // namespace spumora
#endif
