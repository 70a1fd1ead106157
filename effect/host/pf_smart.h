// Records of the smart-render pair: the pre-render negotiation of rectangles and the render's
// checkouts of the input pixels and the output world.
#pragma once

#include "host/pf_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PF_RenderRequest {
  PF_Rect rect;  // in output pixels
  int32_t field;
  int32_t channel_mask;
  PF_Boolean preserve_rgb_of_zero_alpha;
} PF_RenderRequest;

typedef struct PF_CheckoutResult {
  PF_Rect result_rect;
  PF_Rect max_result_rect;
} PF_CheckoutResult;

typedef struct PF_PreRenderInput {
  PF_RenderRequest output_request;
  int32_t bitdepth;
} PF_PreRenderInput;

typedef struct PF_PreRenderOutput {
  PF_Rect result_rect;
  PF_Rect max_result_rect;
} PF_PreRenderOutput;

typedef struct PF_PreRenderCallbacks {
  // The effect passes a checkout_id here, and checkout_layer_pixels takes the same id later to
  // reach the pixels; this call yields only rectangles. what_time and time_step count units of
  // 1/time_scale second, so 50 at a time_scale of 25 is 2 seconds.
  PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, int32_t index, int32_t checkout_id,
                           const PF_RenderRequest* request, int32_t what_time, int32_t time_step,
                           uint32_t time_scale, PF_CheckoutResult* result);
} PF_PreRenderCallbacks;

// MainEntry casts the untyped extra pointer to this record for PF_Cmd_SMART_PRE_RENDER alone, so
// the fields must stay in the order the host fills them.
typedef struct PF_PreRenderExtra {
  PF_PreRenderInput* input;
  PF_PreRenderOutput* output;
  PF_PreRenderCallbacks* cb;
} PF_PreRenderExtra;

typedef struct PF_SmartRenderInput {
  PF_RenderRequest output_request;
  int32_t bitdepth;
} PF_SmartRenderInput;

typedef struct PF_SmartRenderCallbacks {
  // Hands back a pointer to the layer's world, lent by the host until checkin_layer_pixels is
  // called with the same id.
  PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, int32_t checkout_id,
                                  PF_EffectWorld** pixels);
  PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, int32_t checkout_id);
  PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
} PF_SmartRenderCallbacks;

typedef struct PF_SmartRenderExtra {
  PF_SmartRenderInput* input;
  PF_SmartRenderCallbacks* cb;
} PF_SmartRenderExtra;

#ifdef __cplusplus
}
#endif
