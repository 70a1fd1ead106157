// The seven controls: their registration with the host and their reading at a given time.
#pragma once

#include "host/pf_interface.h"

namespace spumora {

enum ParamIndex : int32_t {
  kParamInputLayer = 0,
  kParamBubbleAmount = 1,
  kParamBubbleSpeed = 2,
  kParamWobbleAmplitude = 3,
  kParamWobbleFrequency = 4,
  kParamBubbleSize = 5,
  kParamReflectionType = 6,
  kParamShadingType = 7,
  kParamCount = 8,
};

enum ReflectionType : int32_t { kReflectionLiquid = 1, kReflectionMetal = 2 };
enum ShadingType : int32_t {
  kShadingNone = 1,
  kShadingLighten = 2,
  kShadingDarken = 3,
  kShadingFadeInwards = 4,
  kShadingFadeOutwards = 5,
};

PF_Err ParamsSetup(PF_InData& in_data, PF_OutData& out_data);

// A slider's raw 16.16 value at the given time; 0 when the host refuses the check-out. A refused
// check-in is not reported: the value was lent and read.
PF_Fixed FixedParamAtTime(PF_InData& in_data, int32_t index, int32_t time, int32_t time_step,
                          uint32_t time_scale);

// The same as a double: value / 65536.
double ParamAtTime(PF_InData& in_data, int32_t index, int32_t time, int32_t time_step,
                   uint32_t time_scale);

// A slider's raw 16.16 value at the given time; reports the host's check-out or check-in result.
PF_Err RawParamAtTime(PF_InData& in_data, int32_t index, int32_t time, int32_t time_step,
                      uint32_t time_scale, PF_Fixed& raw);

// A pop-up's choice at the frame time; its default choice when the host refuses the check-out.
int32_t PopupAtFrameTime(PF_InData& in_data, int32_t index);

}  // namespace spumora
