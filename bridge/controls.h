// The effect's controls as it registers them, for front ends that show them under their own
// names: ranges, defaults, decimals and choices read from the registration, never from a table of
// our own, plus what the registration cannot say (which controls the effect integrates over time).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/pf_records.h"

namespace spumora::bridge {

enum class ControlKind { kSlider, kChoice };

struct ControlSpec {
  int32_t index;     // the parameter index, 1 onwards
  std::string name;  // as registered
  ControlKind kind;
  // Sliders, in the control's units; choices: 1, N and the default choice number.
  double valid_min;
  double valid_max;
  double slider_min;
  double slider_max;
  double default_value;
  int decimals;
  std::vector<std::string> choices;  // choice k is number k + 1
  // The effect sums this control frame by frame (a speed): a change reaches every later frame.
  bool integrated;
};

// One description per registered control, index 1 onwards.
std::vector<ControlSpec> ControlsOf(const std::vector<PF_ParamDef>& registered);

// The linked effect's controls, read once from a throwaway instance's registration. Raises
// std::runtime_error naming the answer when the effect refuses its set-up.
const std::vector<ControlSpec>& LinkedControls();

// The shutter as a host passes it: degrees, 0 to 720 (clamped; not a number is 0), as the
// 16.16 share of a full turn (65536 is 360 degrees).
inline constexpr double kMaxShutterDegrees = 720.0;
PF_Fixed ShutterAngle(double degrees);

}  // namespace spumora::bridge
