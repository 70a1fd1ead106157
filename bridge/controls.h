// The effect's controls as it registers them, the one schema every front end shows them by: ranges,
// defaults, decimals and choices read from the registration, never from a table of our own; each
// control's key ("bubble-speed") for options and settings; and what the registration cannot say
// (which controls the effect integrates over time). Works on any stand-in host's registration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/pf_records.h"
#include "minihost/host.h"

namespace spumora::bridge {

enum class ControlKind { kSlider, kChoice };

struct ControlSpec {
  int32_t index;       // the parameter index, 1 onwards
  std::string name;    // as registered
  std::string option;  // "--" and the name's key (HyphenatedKey): "--bubble-speed"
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
  // A look control (effect/host/pf_look_suite.h): its number there; -1 for a registered control.
  int32_t look = -1;
};

// One description per registered control, index 1 onwards.
std::vector<ControlSpec> ControlsOf(const std::vector<PF_ParamDef>& registered);

// The look controls our own hosts lend through the look suite, numbered on from the registered
// controls: look control i is index registered_count + 1 + i (EffectDriver::SetParam routes it).
std::vector<ControlSpec> LookControls(int32_t registered_count);

// The registered controls followed by the look controls: what every front end but the host
// module shows.
std::vector<ControlSpec> ControlsWithLooks(const std::vector<PF_ParamDef>& registered);

// The registered definitions followed by one fixed-slider definition per look control, as the
// host would hold them were they registered: for front ends that read a slider's definition.
std::vector<PF_ParamDef> DefinitionsWithLooks(const std::vector<PF_ParamDef>& registered);

// The linked effect's controls with the look controls after them (ControlsWithLooks), read once
// from a throwaway instance's registration. Raises
// std::runtime_error naming the answer when the effect refuses its set-up. (With the linked
// effect, in linked_effect.cpp: only spumora_bridge has it.)
const std::vector<ControlSpec>& LinkedControls();

// Whether the control takes `value` as it is: a finite number within the valid range, a whole
// choice number from 1 for a choice.
bool Accepts(const ControlSpec& control, double value);

// A control's keys, in increasing frame order and in its own units (a choice by its number), as
// the host's value over time: a slider linear between keys; a choice held until the next key, as
// a step just before the key's frame, since the host interpolates every control linearly.
minihost::ParamValue ValueOfKeys(ControlKind kind,
                                 const std::vector<minihost::ParamValue::Key>& keys);

// Lower case, every run of other characters one hyphen, none at the ends:
// "Bubble Speed" -> "bubble-speed", "Fade Inwards" -> "fade-inwards".
std::string HyphenatedKey(std::string_view text);

// The choices of a pop-up's "A|B|C" text, in order.
std::vector<std::string> SplitChoices(std::string_view names);

// A choice given by its key (see HyphenatedKey) or by its 1-based number; nothing otherwise.
std::optional<int32_t> ParseChoice(std::string_view text, const std::vector<std::string>& choices);

// Whether the effect sums the control frame by frame (a speed), so that a change reaches every
// later frame. The registration carries no such mark: the two speeds are known by their names.
bool IsIntegratedControl(std::string_view registered_name);

// The shutter as a host passes it: degrees, 0 to 720 (clamped; not a number is 0), as the
// 16.16 share of a full turn (65536 is 360 degrees).
inline constexpr double kMaxShutterDegrees = 720.0;
PF_Fixed ShutterAngle(double degrees);

}  // namespace spumora::bridge
