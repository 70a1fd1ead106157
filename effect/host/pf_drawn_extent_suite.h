// Spumora's own suite, which only our own hosts offer: the effect says where in its output it
// draws after clearing it, so that a host that converts the frame into a layout of its own writes
// the rest as transparent black without reading it. A host without it (the real host) reads the
// whole output, and the bytes are the same either way.
#pragma once

#include "host/pf_codes.h"
#include "host/pf_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SPUMORA_DRAWN_EXTENT_SUITE_NAME "Spumora Drawn Extent Suite"
#define SPUMORA_DRAWN_EXTENT_SUITE_VERSION 1

typedef struct SpumoraDrawnExtentSuite1 {
  // `world`, the render's output, is transparent black from now on but for the rectangles that
  // will_draw names after this call.
  PF_Err (*cleared)(PF_ProgPtr effect_ref, PF_EffectWorld* world);
  // The effect will write pixels of `world` inside `rect` (in the world's pixels, half-open), and
  // only there, beyond what it named before since `cleared`. A refused call leaves the host
  // reading the whole world.
  PF_Err (*will_draw)(PF_ProgPtr effect_ref, PF_EffectWorld* world, const PF_Rect* rect);
} SpumoraDrawnExtentSuite1;

#ifdef __cplusplus
}
#endif
