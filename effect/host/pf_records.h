// The per-call records (in-data, out-data, parameter definitions) and the host's interaction
// and utility callbacks. Plain C layouts: only the fields the effect reads or writes, in a fixed
// order; a stand-in host fills them the same way.
#pragma once

#include "host/pf_codes.h"
#include "host/pf_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct SPBasicSuite;

typedef int32_t PF_ParamType;
enum {
  PF_Param_LAYER = 0,
  PF_Param_FIX_SLIDER = 2,
  PF_Param_POPUP = 7,
};

typedef struct PF_FixedSliderDef {
  PF_Fixed value;
  PF_Fixed valid_min;
  PF_Fixed valid_max;
  PF_Fixed slider_min;
  PF_Fixed slider_max;
  PF_Fixed default_value;
  int16_t precision;  // decimals shown
  int16_t display_flags;
} PF_FixedSliderDef;

typedef struct PF_PopupDef {
  int32_t value;  // 1-based choice
  int16_t num_choices;
  int16_t default_value;
  const char* names;  // choices separated by '|'
} PF_PopupDef;

enum { PF_MAX_PARAM_NAME_LEN = 32 };

typedef struct PF_ParamDef {
  PF_ParamType param_type;
  int32_t id;
  char name[PF_MAX_PARAM_NAME_LEN];
  int32_t flags;
  int32_t ui_flags;
  union {
    PF_EffectWorld ld;  // PF_Param_LAYER: the layer's pixels
    PF_FixedSliderDef fd;
    PF_PopupDef pd;
  } u;
} PF_ParamDef;

typedef struct PF_InteractCallbacks {
  PF_Err (*checkout_param)(PF_ProgPtr effect_ref, int32_t index, int32_t what_time,
                           int32_t time_step, uint32_t time_scale, PF_ParamDef* param);
  PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
  PF_Err (*add_param)(PF_ProgPtr effect_ref, int32_t index, PF_ParamDef* def);
  // A non-zero result asks the effect to stop and pass that code on.
  PF_Err (*progress)(PF_ProgPtr effect_ref, int32_t count, int32_t total);
} PF_InteractCallbacks;

typedef struct PF_ANSICallbacks {
  int (*sprintf)(char* buffer, const char* format, ...);
  char* (*strcpy)(char* dest, const char* src);
  double (*cos)(double x);
  double (*sqrt)(double x);
} PF_ANSICallbacks;

typedef struct PF_UtilCallbacks {
  // A null colour and a null rectangle clear the whole world to transparent black.
  PF_Err (*fill)(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* rect,
                 PF_EffectWorld* world);
  PF_Handle (*host_new_handle)(uint64_t size);
  void* (*host_lock_handle)(PF_Handle handle);  // returns *handle
  void (*host_unlock_handle)(PF_Handle handle);
  void (*host_dispose_handle)(PF_Handle handle);
  PF_ANSICallbacks ansi;
} PF_UtilCallbacks;

typedef struct PF_InData {
  PF_InteractCallbacks inter;
  const PF_UtilCallbacks* utils;
  PF_ProgPtr effect_ref;
  int32_t quality;  // PF_Quality_HI or PF_Quality_LO
  int32_t current_time;
  int32_t time_step;        // duration of one rendered frame
  int32_t local_time_step;  // duration of one frame of the layer
  uint32_t time_scale;      // time units per second
  PF_Fixed shutter_angle;   // 65536 is a 360 degree shutter
  PF_RationalScale downsample_x;
  PF_RationalScale downsample_y;
  PF_RationalScale pixel_aspect_ratio;
  PF_Handle sequence_data;
  const struct SPBasicSuite* pica_basicP;
} PF_InData;

enum { PF_MAX_EFFECT_MSG_LEN = 255 };

typedef struct PF_OutData {
  uint32_t my_version;
  int32_t out_flags;
  int32_t out_flags2;
  int32_t num_params;
  PF_Handle sequence_data;
  char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
} PF_OutData;

#ifdef __cplusplus
}
#endif
