/*
 * Turns the text of one control option into the host's parameter value. ControlValueOf picks the
 * parser by the registered type, and both paths end in ValueOfKeys, whose kind argument tells
 * sliders from choices.
 */
#include "renderer/control_values.h"

#include <vector>

#include "bridge/controls.h"
#include "host/pf_fixed.h"
#include "renderer/options/keyframes.h"

using spumora::bridge::ControlSpec;

namespace {

std::vector<minihost::ParamValue::Key> KeysOf(const std::vector<render_options::Keyframe>& keys) {
  std::vector<minihost::ParamValue::Key> value_keys;
  for (const render_options::Keyframe& key : keys)
    value_keys.push_back({double(key.frame), key.value});
  return value_keys;
}

minihost::ParamValue SliderValue(const ControlSpec& option, const PF_FixedSliderDef& slider,
                                 std::string_view text) {
  const std::vector<render_options::Keyframe> keys =
      render_options::ParseKeyframes(option.option, text);
  // The limits are converted from fixed point to double, the unit of the parsed values, before
  // comparing.
  render_options::CheckKeyframesInRange(option.option, keys, pf::FixedToDouble(slider.valid_min),
                                        pf::FixedToDouble(slider.valid_max));
  return spumora::bridge::ValueOfKeys(spumora::bridge::ControlKind::kSlider, KeysOf(keys));
}

// The parser is given the option's choices along with the text; unlike a slider, no range check
// follows here.
minihost::ParamValue PopupValue(const ControlSpec& option, std::string_view text) {
  const std::vector<render_options::Keyframe> keys =
      render_options::ParseKeyframes(option.option, text, option.choices);
  return spumora::bridge::ValueOfKeys(spumora::bridge::ControlKind::kChoice, KeysOf(keys));
}

}  // namespace

minihost::ParamValue ControlValueOf(const ControlSpec& option, const PF_ParamDef& registered,
                                    std::string_view text) {
  // Any type but a pop-up is read as a fixed slider through u.fd.
  if (registered.param_type == PF_Param_POPUP) return PopupValue(option, text);
  return SliderValue(option, registered.u.fd, text);
}
