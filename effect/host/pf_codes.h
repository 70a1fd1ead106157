// Command codes, result codes, flag words and pixel-format codes exchanged with the host.
#pragma once

#include "host/pf_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t PF_Cmd;
enum {
  PF_Cmd_ABOUT = 0,
  PF_Cmd_GLOBAL_SETUP = 1,
  PF_Cmd_PARAMS_SETUP = 4,
  PF_Cmd_SEQUENCE_SETUP = 5,
  PF_Cmd_SEQUENCE_RESETUP = 6,
  PF_Cmd_SEQUENCE_FLATTEN = 7,  // never requested by this effect; answered with nothing
  PF_Cmd_SEQUENCE_SETDOWN = 8,
  PF_Cmd_RENDER = 11,
  PF_Cmd_SMART_PRE_RENDER = 23,
  PF_Cmd_SMART_RENDER = 24,
};

enum {
  PF_Err_NONE = 0,
  PF_Err_OUT_OF_MEMORY = 4,
  PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
  PF_Err_BAD_CALLBACK_PARAM = 516,
};

// out_flags
enum {
  PF_OutFlag_WIDE_TIME_INPUT = 1 << 1,
  PF_OutFlag_NON_PARAM_VARY = 1 << 2,
  PF_OutFlag_DISPLAY_ERROR_MESSAGE = 1 << 8,
  PF_OutFlag_I_USE_SHUTTER_ANGLE = 1 << 19,
  PF_OutFlag_DEEP_COLOR_AWARE = 1 << 25,
};

// out_flags2
enum {
  PF_OutFlag2_SUPPORTS_SMART_RENDER = 1 << 10,
  PF_OutFlag2_FLOAT_COLOR_AWARE = 1 << 12,
  PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1 << 27,
};

enum {
  PF_Quality_LO = 0,
  PF_Quality_HI = 1,
};

enum {
  PF_Field_FRAME = 0,
};

// Four-character codes whose little-endian bytes spell the code.
typedef uint32_t PF_PixelFormat;
#define PF_PixelFormat_ARGB32 ((PF_PixelFormat)0x62677261u)  /* "argb" */
#define PF_PixelFormat_ARGB64 ((PF_PixelFormat)0x36316561u)  /* "ae16" */
#define PF_PixelFormat_ARGB128 ((PF_PixelFormat)0x32336561u) /* "ae32" */
#define PF_PixelFormat_INVALID ((PF_PixelFormat)0x66646162u) /* "badf" */

#ifdef __cplusplus
}
#endif
