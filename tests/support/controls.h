// The effect's seven controls as the tests and benches expect them: their indices, the pop-ups'
// choice numbers, and what the effect must register for each. Written here apart from the
// effect's own table, so that a change to either one is caught by the other.
#pragma once

#include <array>
#include <cstdint>

#include "host/pf_fixed.h"
#include "host/pf_records.h"

namespace spumora_test::controls {

// Parameter 0 is the input layer.
inline constexpr int32_t kAmount = 1;
inline constexpr int32_t kSpeed = 2;
inline constexpr int32_t kAmplitude = 3;
inline constexpr int32_t kFrequency = 4;
inline constexpr int32_t kSize = 5;
inline constexpr int32_t kReflection = 6;
inline constexpr int32_t kShading = 7;
inline constexpr int32_t kParamCount = 8;  // the layer and the seven controls

// Reflection Type's choices.
inline constexpr int32_t kLiquid = 1;
inline constexpr int32_t kMetal = 2;

// Shading Type's choices.
inline constexpr int32_t kNone = 1;
inline constexpr int32_t kLighten = 2;
inline constexpr int32_t kDarken = 3;
inline constexpr int32_t kFadeInwards = 4;
inline constexpr int32_t kFadeOutwards = 5;

// One control as it must reach the host. Slider bounds and values are whole control units; the
// host receives them in 16.16 (Fixed below). A pop-up's value is its 1-based default choice.
struct ExpectedControl {
  int32_t index;
  const char* name;
  PF_ParamType type;
  int32_t valid_min = 0;
  int32_t valid_max = 0;
  int32_t slider_min = 0;
  int32_t slider_max = 0;
  int32_t value = 0;
  int16_t decimals = 0;
  int16_t num_choices = 0;
  const char* choices = nullptr;

  bool slider() const { return type == PF_Param_FIX_SLIDER; }
};

inline constexpr PF_Fixed Fixed(int32_t whole) { return pf::FixedFromWhole(whole); }

inline constexpr std::array<ExpectedControl, 7> kExpectedControls{{
    {.index = kAmount,
     .name = "Bubble Amount",
     .type = PF_Param_FIX_SLIDER,
     .valid_max = 5000,
     .slider_max = 500,
     .value = 150},
    {.index = kSpeed,
     .name = "Bubble Speed",
     .type = PF_Param_FIX_SLIDER,
     .valid_min = -30,
     .valid_max = 30,
     .slider_max = 5,
     .value = 1,
     .decimals = 1},
    {.index = kAmplitude,
     .name = "Wobble Amplitude",
     .type = PF_Param_FIX_SLIDER,
     .valid_max = 600,
     .slider_max = 50,
     .value = 10,
     .decimals = 1},
    {.index = kFrequency,
     .name = "Wobble Frequency",
     .type = PF_Param_FIX_SLIDER,
     .valid_max = 50,
     .slider_max = 4,
     .value = 1,
     .decimals = 1},
    {.index = kSize,
     .name = "Bubble Size",
     .type = PF_Param_FIX_SLIDER,
     .valid_min = 1,
     .valid_max = 50,
     .slider_min = 1,
     .slider_max = 10,
     .value = 4,
     .decimals = 1},
    {.index = kReflection,
     .name = "Reflection Type",
     .type = PF_Param_POPUP,
     .value = kLiquid,
     .num_choices = 2,
     .choices = "Liquid|Metal"},
    {.index = kShading,
     .name = "Shading Type",
     .type = PF_Param_POPUP,
     .value = kFadeInwards,
     .num_choices = 5,
     .choices = "None|Lighten|Darken|Fade Inwards|Fade Outwards"},
}};

}  // namespace spumora_test::controls
