// The last passes of a run: every sample shaded and faded across the rim, then laid over the
// output. The alpha factors are formed two pixels at a time in SSE2 double lanes and kept apart
// from the samples; the composite applies each factor to its sample's alpha as it lays the sample
// down, so a group of samples goes from memory into the blend in one load (an alpha stored a
// channel at a time just before that load could not be forwarded to it). Pixels are composited a
// group at a time in lanes (four at 8 bits and float, two at 16 bits), each to the bit of the
// one-pixel code beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "params/params.h"
#include "raster/bubble_setup.h"
#include "raster/composite_lanes.h"
#include "raster/composite_over.h"
#include "raster/depth_traits.h"
#include "raster/lens_run.h"
#include "raster/shade.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace spumora {

// One pixel at a time: Shade's colour change and alpha factor, the rim fade. The sample's alpha
// is left as fetched; the composite multiplies it by the factor. The reference of the lanes below.
template <class Pixel>
void ShadeRunScalar(LensRun<Pixel>& run, const BubbleSetup& s, ShadingType shading, double m) {
  for (size_t i = 0; i < size_t(run.count); ++i) {
    const double d2 = run.d2[i];
    double af = Shade(run.samples[i], d2 * s.inv, m, shading);
    if (d2 > s.ri2) af = af * ((s.R2 - d2) * s.band);
    run.alpha_factor[i] = af;
  }
}

#if defined(__SSE2__)
// Shade's alpha factor and the rim fade in lanes; the colour changes of Lighten and Darken, which
// depend on the depth, stay with Shade, one pixel at a time.
template <class Pixel>
void ShadeRunLanes(LensRun<Pixel>& run, const BubbleSetup& s, ShadingType shading, double m) {
  const __m128d inv = _mm_set1_pd(s.inv);
  const __m128d ri2 = _mm_set1_pd(s.ri2);
  const __m128d R2 = _mm_set1_pd(s.R2);
  const __m128d band = _mm_set1_pd(s.band);
  const __m128d mv = _mm_set1_pd(m);
  const __m128d one = _mm_set1_pd(1.0);
  for (size_t i = 0; i < size_t(run.count); i += 2) {
    const __m128d d2 = _mm_loadu_pd(&run.d2[i]);
    const __m128d q = _mm_mul_pd(d2, inv);
    __m128d af;
    switch (shading) {
      case kShadingFadeInwards:
        af = _mm_mul_pd(_mm_mul_pd(q, q), mv);
        break;
      case kShadingFadeOutwards:
        af = _mm_mul_pd(_mm_sub_pd(one, q), mv);
        break;
      default:
        af = mv;
        break;
    }
    const __m128d rim = _mm_cmpgt_pd(d2, ri2);
    const __m128d faded = _mm_mul_pd(af, _mm_mul_pd(_mm_sub_pd(R2, d2), band));
    _mm_storeu_pd(&run.alpha_factor[i], _mm_or_pd(_mm_and_pd(rim, faded), _mm_andnot_pd(rim, af)));
  }
  if (shading != kShadingLighten && shading != kShadingDarken) return;
  for (size_t i = 0; i < size_t(run.count); ++i)
    Shade(run.samples[i], run.d2[i] * s.inv, m, shading);
}
#endif

template <class Pixel>
void ShadeRun(LensRun<Pixel>& run, const BubbleSetup& s, ShadingType shading, double m) {
#if defined(__SSE2__)
  ShadeRunLanes(run, s, shading, m);
#else
  ShadeRunScalar(run, s, shading, m);
#endif
}

// Sample i, its alpha times its factor (truncated at the integer depths), laid over out.
template <class Pixel>
[[gnu::always_inline]] inline void CompositeSample(const LensRun<Pixel>& run, size_t i,
                                                   Pixel& out) {
  Pixel sample = run.samples[i];
  sample.alpha = DepthTraits<Pixel>::StoreAlpha(sample.alpha * run.alpha_factor[i]);
  CompositeOver(sample, out, out);
}

template <class Pixel>
void CompositeRunScalar(const LensRun<Pixel>& run, Pixel* row) {
  for (size_t i = 0; i < size_t(run.count); ++i) CompositeSample(run, i, row[run.px[i]]);
}

// A group of samples at a time where they lie on as many neighbouring output pixels (a disc's
// pixels in a row are one span), the rest one at a time.
template <class Pixel>
void CompositeRunLanes(const LensRun<Pixel>& run, Pixel* row) {
#if defined(__SSE2__)
  using Group = composite_lanes::LaneGroup<Pixel>;
  constexpr size_t n = Group::kPixels;
  size_t i = 0;
  for (; i + n <= size_t(run.count); i += n) {
    if (run.px[i + n - 1] - run.px[i] != int32_t(n - 1)) break;
    Pixel* out = row + run.px[i];
    if (!Group::Composite(&run.samples[i], &run.alpha_factor[i], out)) {
      for (size_t k = 0; k < n; ++k) CompositeSample(run, i + k, out[k]);
    }
  }
  for (; i < size_t(run.count); ++i) CompositeSample(run, i, row[run.px[i]]);
#else
  CompositeRunScalar(run, row);
#endif
}

template <class Pixel>
void CompositeRun(const LensRun<Pixel>& run, Pixel* row) {
  CompositeRunLanes(run, row);
}

}  // namespace spumora
