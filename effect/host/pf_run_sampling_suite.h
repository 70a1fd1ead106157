// Spumora's own suite, which only our own hosts offer: the bilinear sample of a whole run of
// points, and the box mean of a whole run of boxes, in one call, where the depth's sampling suite
// takes one call a point or box. Each gets the bits the depth's subpixel_sample or area_sample
// gives it, so a frame is the same whether a host offers this suite or not; a host without it
// (the real host) is sampled point by point.
#pragma once

#include "host/pf_codes.h"
#include "host/pf_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SPUMORA_RUN_SAMPLING_SUITE_NAME "Spumora Run Sampling Suite"
#define SPUMORA_RUN_SAMPLING_SUITE_VERSION 1

// A box's radii as area_sample takes them in PF_SampPB.
typedef struct SpumoraBoxRadii {
  PF_Fixed x_radius;
  PF_Fixed y_radius;
  PF_Fixed area;
} SpumoraBoxRadii;

// dst[i] is src sampled at (x[i], y[i]), in 16.16 source pixels, for i from 0 to count - 1, as
// subpixel_sample of the depth's sampling suite samples one point. A refused call (a null
// pointer, an empty source or one of another depth, a negative count) writes nothing.
typedef struct SpumoraRunSamplingSuite1 {
  PF_Err (*subpixel_run8)(PF_ProgPtr effect_ref, const PF_EffectWorld* src, const PF_Fixed* x,
                          const PF_Fixed* y, int32_t count, PF_Pixel* dst);
  PF_Err (*subpixel_run16)(PF_ProgPtr effect_ref, const PF_EffectWorld* src, const PF_Fixed* x,
                           const PF_Fixed* y, int32_t count, PF_Pixel16* dst);
  PF_Err (*subpixel_run_float)(PF_ProgPtr effect_ref, const PF_EffectWorld* src, const PF_Fixed* x,
                               const PF_Fixed* y, int32_t count, PF_PixelFloat* dst);
  // dst[i] is the mean of src over the box of centre (x[i], y[i]) and radii radii[i], as
  // area_sample of the depth's sampling suite gives it, for i from 0 to count - 1, at 8 and 16
  // bits. A box whose mean fails (out of memory) is left as it was, and the call returns that
  // failure; a refused call writes nothing.
  PF_Err (*area_run8)(PF_ProgPtr effect_ref, const PF_EffectWorld* src, const PF_Fixed* x,
                      const PF_Fixed* y, const SpumoraBoxRadii* radii, int32_t count,
                      PF_Pixel* dst);
  PF_Err (*area_run16)(PF_ProgPtr effect_ref, const PF_EffectWorld* src, const PF_Fixed* x,
                       const PF_Fixed* y, const SpumoraBoxRadii* radii, int32_t count,
                       PF_Pixel16* dst);
} SpumoraRunSamplingSuite1;

#ifdef __cplusplus
}
#endif
