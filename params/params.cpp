/*
 * Answers each parameter query with a constant, whatever the arguments: 0 for numbers, 1 for
 * popups, and no error.
 */
#include "params/params.h"

// Placeholder: registers nothing until the controls land.
PF_Err ParamsSetup(PF_InData&, PF_OutData&) { return PF_Err_NONE; }
double ParamAtTime(PF_InData&, int32_t, int32_t, int32_t, uint32_t) { return 0.0; }
PF_Err RawParamAtTime(PF_InData&, int32_t, int32_t, int32_t, uint32_t, PF_Fixed& raw) {
  raw = 0;
  return PF_Err_NONE;
}
int32_t PopupAtFrameTime(PF_InData&, int32_t) { return 1; }
