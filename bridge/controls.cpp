/*
 * Translates between the effect's registration records and the control descriptions shown to
 * users, and turns what users give back into host values. Registered controls come first and look
 * controls are numbered on from them, so a control's place in the combined list is its index less
 * one. HyphenatedKey yields both the option names and the keys ParseChoice matches, so the two
 * follow one spelling. The functions keep no state between calls.
 */
#include "bridge/controls.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "host/pf_look_suite.h"

namespace spumora::bridge {
namespace {

// 16.16 fixed point: 65536 is 1.0, so 98304 reads as 1.5.
double FromFixed(PF_Fixed value) { return double(value) / 65536.0; }

}  // namespace

std::vector<ControlSpec> ControlsOf(const std::vector<PF_ParamDef>& registered) {
  std::vector<ControlSpec> controls;
  for (size_t i = 0; i < registered.size(); ++i) {
    const PF_ParamDef& def = registered[i];
    ControlSpec control{};
    control.index = int32_t(i + 1);
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // not read past its end.
    control.name.assign(def.name, strnlen(def.name, sizeof def.name));
    control.option = "--" + HyphenatedKey(control.name);
    control.integrated = IsIntegratedControl(control.name);
    if (def.param_type == PF_Param_POPUP) {
      control.kind = ControlKind::kChoice;
      control.choices = SplitChoices(def.u.pd.names ? def.u.pd.names : "");
      // Choice numbers start at 1, so "A|B|C" ranges from 1 to 3. A null text still gives one
      // empty choice, which keeps the range at 1 to 1.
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

std::vector<ControlSpec> LookControls(int32_t registered_count) {
  std::vector<ControlSpec> controls;
  for (int32_t i = 0; i < SpumoraLook_COUNT; ++i) {
    const LookControlDef& def = kLookControls[i];
    ControlSpec control{};
    // With 10 registered controls, look 0 becomes index 11; ApplyParam in the driver undoes this
    // sum.
    control.index = registered_count + 1 + i;
    control.name = def.name;
    control.option = "--" + HyphenatedKey(control.name);
    control.kind = ControlKind::kSlider;
    control.valid_min = def.valid_min;
    control.valid_max = def.valid_max;
    control.slider_min = def.slider_min;
    control.slider_max = def.slider_max;
    control.default_value = def.default_value;
    control.decimals = def.decimals;
    control.integrated = false;
    control.look = i;
    controls.push_back(std::move(control));
  }
  return controls;
}

std::vector<ControlSpec> ControlsWithLooks(const std::vector<PF_ParamDef>& registered) {
  std::vector<ControlSpec> controls = ControlsOf(registered);
  for (ControlSpec& look : LookControls(int32_t(registered.size())))
    controls.push_back(std::move(look));
  return controls;
}

std::vector<PF_ParamDef> DefinitionsWithLooks(const std::vector<PF_ParamDef>& registered) {
  std::vector<PF_ParamDef> definitions = registered;
  // Rounds to the nearest step: 0.1 is 6553.6 steps and becomes 6554, where a plain cast would
  // give 6553.
  const auto fixed = [](double v) { return PF_Fixed(std::lround(v * 65536.0)); };
  for (int32_t i = 0; i < SpumoraLook_COUNT; ++i) {
    const LookControlDef& look = kLookControls[i];
    PF_ParamDef def{};
    def.param_type = PF_Param_FIX_SLIDER;
    // The copy stops one byte short of the array, and the zeroed record supplies the terminator,
    // so a longer name is cut but still ends properly.
    std::strncpy(def.name, look.name, sizeof def.name - 1);
    def.u.fd.valid_min = fixed(look.valid_min);
    def.u.fd.valid_max = fixed(look.valid_max);
    def.u.fd.slider_min = fixed(look.slider_min);
    def.u.fd.slider_max = fixed(look.slider_max);
    def.u.fd.default_value = fixed(look.default_value);
    def.u.fd.value = def.u.fd.default_value;
    def.u.fd.precision = int16_t(look.decimals);
    definitions.push_back(def);
  }
  return definitions;
}

bool Accepts(const ControlSpec& control, double value) {
  // The finite test is needed for NaN, which compares false with both bounds and would otherwise
  // pass.
  if (!std::isfinite(value) || value < control.valid_min || value > control.valid_max) return false;
  return control.kind != ControlKind::kChoice || value == std::floor(value);
}

std::string HyphenatedKey(std::string_view text) {
  std::string key;
  bool gap = false;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // The character tests are defined only for unsigned char values, so a negative char must be
    // converted first.
    if (std::isalnum(u)) {
      // A hyphen is written only once another letter or digit follows, so leading and trailing
      // separators leave none: " Fade  In " gives "fade-in".
      if (gap && !key.empty()) key += '-';
      key += char(std::tolower(u));
      gap = false;
    } else {
      gap = true;
    }
  }
  return key;
}

std::vector<std::string> SplitChoices(std::string_view names) {
  std::vector<std::string> choices;
  size_t start = 0;
  for (;;) {
    const size_t bar = names.find('|', start);
    choices.emplace_back(
        names.substr(start, bar == std::string_view::npos ? names.npos : bar - start));
    // The piece after the last bar is kept even when empty: "A|" gives two choices, and an empty
    // text gives one.
    if (bar == std::string_view::npos) return choices;
    start = bar + 1;
  }
}

std::optional<int32_t> ParseChoice(std::string_view text, const std::vector<std::string>& choices) {
  // Keys are tried before numbers, so with the choices "8|16|2" the text "2" means the third one.
  // The text itself is not normalised and must already be in key form.
  for (size_t i = 0; i < choices.size(); ++i) {
    if (HyphenatedKey(choices[i]) == text) return int32_t(i + 1);
  }
  // Nine digits reach at most 999999999, which fits int32_t, so the sum below cannot overflow.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int32_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || size_t(number) > choices.size()) return std::nullopt;
  return number;
}

minihost::ParamValue ValueOfKeys(ControlKind kind,
                                 const std::vector<minihost::ParamValue::Key>& keys) {
  minihost::ParamValue value;
  for (const minihost::ParamValue::Key& key : keys) {
    // Keys of 1 at frame 0 and 3 at frame 10 gain a second 1 just before frame 10; without it,
    // interpolation would pass through choice 2 on the way. The first key has nothing before it to
    // hold.
    if (kind == ControlKind::kChoice && !value.keys.empty())
      value.keys.push_back({std::nextafter(key.frame, -INFINITY), value.keys.back().value});
    value.keys.push_back(key);
  }
  return value;
}

bool IsIntegratedControl(std::string_view registered_name) {
  return registered_name == "Bubble Speed" || registered_name == "Wobble Frequency";
}

PF_Fixed ShutterAngle(double degrees) {
  // Written as a negation so that NaN lands here too, along with zero and negative angles.
  if (!(degrees > 0.0)) return 0;
  degrees = std::min(degrees, kMaxShutterDegrees);
  // 180 degrees gives 32768, and the 720 limit gives 131072.
  return PF_Fixed(std::lround(degrees / 360.0 * 65536.0));
}

}  // namespace spumora::bridge
