// The seven controls as one table: everything the host is told about each of them at
// registration, and the pop-ups' default choices when a check-out is refused.
#pragma once

#include <array>
#include <cstdint>

#include "host/pf_records.h"
#include "params/params.h"

namespace spumora {

struct ControlRow {
  ParamIndex index;
  const char* name;
  PF_ParamType type;
  // Sliders: whole control units, turned into 16.16 at registration.
  int32_t valid_min;
  int32_t valid_max;
  int32_t slider_min;
  int32_t slider_max;
  int32_t default_value;  // a slider's value, or a pop-up's 1-based choice
  int16_t decimals;
  // Pop-ups: the choices separated by '|'. Literals, because the host may keep the pointer.
  int16_t num_choices;
  const char* choices;
};

inline constexpr std::array<ControlRow, 7> kControls{{
    {kParamBubbleAmount, "Bubble Amount", PF_Param_FIX_SLIDER, 0, 5000, 0, 500, 150, 0, 0, nullptr},
    {kParamBubbleSpeed, "Bubble Speed", PF_Param_FIX_SLIDER, -30, 30, 0, 5, 1, 1, 0, nullptr},
    {kParamWobbleAmplitude, "Wobble Amplitude", PF_Param_FIX_SLIDER, 0, 600, 0, 50, 10, 1, 0,
     nullptr},
    {kParamWobbleFrequency, "Wobble Frequency", PF_Param_FIX_SLIDER, 0, 50, 0, 4, 1, 1, 0, nullptr},
    {kParamBubbleSize, "Bubble Size", PF_Param_FIX_SLIDER, 1, 50, 1, 10, 4, 1, 0, nullptr},
    {kParamReflectionType, "Reflection Type", PF_Param_POPUP, 0, 0, 0, 0, kReflectionLiquid, 0, 2,
     "Liquid|Metal"},
    {kParamShadingType, "Shading Type", PF_Param_POPUP, 0, 0, 0, 0, kShadingFadeInwards, 0, 5,
     "None|Lighten|Darken|Fade Inwards|Fade Outwards"},
}};

constexpr bool RowsFollowTheIndices() {
  for (size_t i = 0; i < kControls.size(); ++i) {
    if (kControls[i].index != int32_t(i + 1)) return false;
  }
  return true;
}
static_assert(RowsFollowTheIndices(), "registration order gives each control its index");

// The row of a registered control, index 1 to 7.
constexpr const ControlRow& ControlAt(int32_t index) { return kControls[size_t(index - 1)]; }

}  // namespace spumora
