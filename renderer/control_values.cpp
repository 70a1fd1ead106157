#include "renderer/control_values.h"

#include <cmath>
#include <vector>

#include "bridge/controls.h"
#include "host/pf_fixed.h"
#include "renderer/options/keyframes.h"

using spumora::bridge::ControlSpec;

namespace {

minihost::ParamValue SliderValue(const ControlSpec& option, const PF_FixedSliderDef& slider,
                                 std::string_view text) {
  const std::vector<render_options::Keyframe> keys =
      render_options::ParseKeyframes(option.option, text);
  render_options::CheckKeyframesInRange(option.option, keys, pf::FixedToDouble(slider.valid_min),
                                        pf::FixedToDouble(slider.valid_max));
  minihost::ParamValue value;
  for (const render_options::Keyframe& key : keys)
    value.keys.push_back({double(key.frame), key.value});
  return value;
}

// The host interpolates every control linearly, so a choice held until the next key becomes a
// step: the earlier choice lasts until just before the key's frame.
minihost::ParamValue PopupValue(const ControlSpec& option, std::string_view text) {
  const std::vector<render_options::Keyframe> keys =
      render_options::ParseKeyframes(option.option, text, option.choices);
  minihost::ParamValue value;
  for (const render_options::Keyframe& key : keys) {
    const double frame = key.frame;
    if (!value.keys.empty())
      value.keys.push_back({std::nextafter(frame, -INFINITY), value.keys.back().value});
    value.keys.push_back({frame, key.value});
  }
  return value;
}

}  // namespace

minihost::ParamValue ControlValueOf(const ControlSpec& option, const PF_ParamDef& registered,
                                    std::string_view text) {
  if (registered.param_type == PF_Param_POPUP) return PopupValue(option, text);
  return SliderValue(option, registered.u.fd, text);
}
