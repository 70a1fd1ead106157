// The basic suite and the suites the effect acquires through it by name and version.
#pragma once

#include "host/pf_codes.h"
#include "host/pf_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SPBasicSuite {
  // A non-zero result or a null suite means the suite is not available.
  int32_t (*AcquireSuite)(const char* name, int32_t version, const void** suite);
  int32_t (*ReleaseSuite)(const char* name, int32_t version);
} SPBasicSuite;

#define PF_WORLD_SUITE_NAME "PF World Suite"
#define PF_WORLD_SUITE_VERSION 2
#define PF_SAMPLING8_SUITE_NAME "PF Sampling8 Suite"
#define PF_SAMPLING16_SUITE_NAME "PF Sampling16 Suite"
#define PF_SAMPLINGFLOAT_SUITE_NAME "PF SamplingFloat Suite"
#define PF_SAMPLING_SUITE_VERSION 1

typedef struct PF_WorldSuite2 {
  PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* pixel_format);
} PF_WorldSuite2;

// Sampling parameters. The effect sets only these fields.
typedef struct PF_SampPB {
  PF_Fixed x_radius;  // half-size of the area box, in source pixels
  PF_Fixed y_radius;
  PF_Fixed area;  // box area in source pixels, 16.16
  const PF_EffectWorld* src;
} PF_SampPB;

// x and y are source pixel positions in 16.16; pixel (i, j) is centred at (i, j).
typedef struct PF_Sampling8Suite1 {
  PF_Err (*subpixel_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                            PF_Pixel* dst_pixel);
  PF_Err (*area_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                        PF_Pixel* dst_pixel);
} PF_Sampling8Suite1;

typedef struct PF_Sampling16Suite1 {
  PF_Err (*subpixel_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                            PF_Pixel16* dst_pixel);
  PF_Err (*area_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                        PF_Pixel16* dst_pixel);
} PF_Sampling16Suite1;

typedef struct PF_SamplingFloatSuite1 {
  PF_Err (*subpixel_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                            PF_PixelFloat* dst_pixel);
  PF_Err (*area_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                        PF_PixelFloat* dst_pixel);
} PF_SamplingFloatSuite1;

#ifdef __cplusplus
}
#endif
