/*
 * Turns the effect's parameter registration into plain control descriptions, and a shutter angle
 * into fixed point. LinkedControls sets up a temporary host and instance around the linked effect,
 * checks the set-up answer, and passes the registered parameters to ControlsOf. The resulting list
 * is shared by all later callers.
 */
#include "bridge/controls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "bridge/control_names.h"
#include "bridge/linked_effect.h"
#include "minihost/host.h"

namespace spumora::bridge {
namespace {

double FromFixed(PF_Fixed value) { return double(value) / 65536.0; }

}  // namespace

std::vector<ControlSpec> ControlsOf(const std::vector<PF_ParamDef>& registered) {
  std::vector<ControlSpec> controls;
  for (size_t i = 0; i < registered.size(); ++i) {
    const PF_ParamDef& def = registered[i];
    ControlSpec control{};
    control.index = int32_t(i + 1);
    // A name may fill its whole array with no terminating null, so the array size bounds the
    // length.
    control.name.assign(def.name, strnlen(def.name, sizeof def.name));
    control.integrated = IsIntegratedControl(control.name);
    if (def.param_type == PF_Param_POPUP) {
      control.kind = ControlKind::kChoice;
      // A null text counts as an empty one, which SplitChoices turns into one empty choice, so the
      // range is never below 1 to 1.
      control.choices = SplitChoices(def.u.pd.names ? def.u.pd.names : "");
      control.valid_min = control.slider_min = 1;
      control.valid_max = control.slider_max = double(control.choices.size());
      control.default_value = def.u.pd.default_value;
    } else {
      const PF_FixedSliderDef& slider = def.u.fd;
      control.kind = ControlKind::kSlider;
      control.valid_min = FromFixed(slider.valid_min);
      control.valid_max = FromFixed(slider.valid_max);
      control.slider_min = FromFixed(slider.slider_min);
      control.slider_max = FromFixed(slider.slider_max);
      control.default_value = FromFixed(slider.default_value);
      control.decimals = slider.precision;
    }
    controls.push_back(std::move(control));
  }
  return controls;
}

const std::vector<ControlSpec>& LinkedControls() {
  // Leaked like the module, for the same reason; made once, under the static's own lock.
  static const std::vector<ControlSpec>* const controls = [] {
    minihost::Host host(LinkedEffect());
    minihost::Instance instance(host);
    // Throwing out of the initializer leaves the static unset, so the next call tries the set-up
    // again.
    if (instance.params_setup_result() != PF_Err_NONE) {
      throw std::runtime_error("the effect answered parameter set-up with error " +
                               std::to_string(instance.params_setup_result()));
    }
    return new std::vector<ControlSpec>(ControlsOf(instance.registered()));
  }();
  return *controls;
}

PF_Fixed ShutterAngle(double degrees) {
  // The negated test also catches NaN, which `degrees <= 0.0` would let through to lround.
  if (!(degrees > 0.0)) return 0;
  degrees = std::min(degrees, kMaxShutterDegrees);
  // 180 degrees gives 32768, and the 720 limit gives 131072.
  return PF_Fixed(std::lround(degrees / 360.0 * 65536.0));
}

}  // namespace spumora::bridge
