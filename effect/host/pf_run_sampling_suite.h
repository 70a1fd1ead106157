// Spumora's own suite, which only our own hosts offer: the bilinear sample of a whole run of
// points in one call, where the depth's sampling suite takes one call a point. Each point gets the
// bits the depth's subpixel_sample gives it, so a frame is the same whether a host offers this
// suite or not; a host without it (the real host) is sampled point by point.
#pragma once

#include "host/pf_codes.h"
#include "host/pf_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SPUMORA_RUN_SAMPLING_SUITE_NAME "Spumora Run Sampling Suite"
#define SPUMORA_RUN_SAMPLING_SUITE_VERSION 1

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
} SpumoraRunSamplingSuite1;

#ifdef __cplusplus
}
#endif
