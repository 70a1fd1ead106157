/*
 * Turns the registered controls into OBS's default values, its properties dialog and, from what
 * OBS hands back, a FilterSettings for the effect. SetDefaults, MakeProperties and SettingsFrom
 * each walk bridge::LinkedControls and derive the key through SettingKeyOf, so a value is
 * defaulted, shown and read under one name. The shutter, draft and layering settings use fixed
 * keys.
 */
#include "obs/filter_properties.h"

#include <obs-data.h>
#include <obs-properties.h>

#include <cctype>
#include <cmath>

#include "bridge/controls.h"

namespace spumora::obs {
namespace {

// Falls back to the registered name when there is no lookup function or no text for the key. The
// fallback pointer belongs to `name`, so with a literal argument it lasts only until the end of
// the calling statement.
const char* Shown(LocaleText text, const std::string& name) {
  const char* localised = text ? text(LocaleKeyOf(name).c_str()) : nullptr;
  return localised ? localised : name.c_str();
}

void AddControl(obs_properties_t* props, const bridge::ControlSpec& control, LocaleText text) {
  const std::string key = SettingKeyOf(control.name);
  if (control.kind == bridge::ControlKind::kChoice) {
    obs_property_t* list = obs_properties_add_list(props, key.c_str(), Shown(text, control.name),
                                                   OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    // Choices are numbered from 1: the first is stored as 1, the third as 3. Saved scenes hold
    // this number, so reordering the choices changes what they mean.
    for (size_t k = 0; k < control.choices.size(); ++k)
      obs_property_list_add_int(list, Shown(text, control.choices[k]), (long long)(k + 1));
    return;
  }
  // The whole valid range, as a host's number field takes it; the step is the registered
  // precision.
  obs_properties_add_float_slider(props, key.c_str(), Shown(text, control.name), control.valid_min,
                                  control.valid_max, std::pow(10.0, -control.decimals));
}

}  // namespace

// Names that differ only in case, or in a space against an underscore, would share one key. The
// cast keeps tolower defined for a char that is negative.
std::string SettingKeyOf(std::string_view registered_name) {
  std::string key;
  for (const char c : registered_name)
    key += c == ' ' ? '_' : char(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::string LocaleKeyOf(std::string_view registered_name) {
  std::string key;
  for (const char c : registered_name)
    if (c != ' ') key += c;
  return key;
}

void SetDefaults(obs_data_t* settings) {
  for (const bridge::ControlSpec& control : bridge::LinkedControls()) {
    const std::string key = SettingKeyOf(control.name);
    if (control.kind == bridge::ControlKind::kChoice)
      obs_data_set_default_int(settings, key.c_str(), (long long)control.default_value);
    else
      obs_data_set_default_double(settings, key.c_str(), control.default_value);
  }
  obs_data_set_default_double(settings, kShutterKey, 0.0);
  obs_data_set_default_bool(settings, kDraftKey, true);
  obs_data_set_default_int(settings, kLayeringKey, (long long)Layering::kOverSource);
}

obs_properties_t* MakeProperties(LocaleText text) {
  obs_properties_t* props = obs_properties_create();
  for (const bridge::ControlSpec& control : bridge::LinkedControls())
    AddControl(props, control, text);
  obs_property_t* shutter = obs_properties_add_float_slider(
      props, kShutterKey, Shown(text, "Shutter Angle"), 0.0, bridge::kMaxShutterDegrees, 1.0);
  obs_property_float_set_suffix(shutter, "\xC2\xB0");
  obs_property_t* draft =
      obs_properties_add_bool(props, kDraftKey, Shown(text, "Draft Look When Behind"));
  // Only spaces are dropped from the lookup name, so the key asked for is
  // DraftLookWhenBehind.Description.
  obs_property_set_long_description(draft, Shown(text, "Draft Look When Behind.Description"));
  obs_property_t* layering = obs_properties_add_list(props, kLayeringKey, Shown(text, "Layering"),
                                                     OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
  obs_property_list_add_int(layering, Shown(text, "Over The Source"),
                            (long long)Layering::kOverSource);
  obs_property_list_add_int(layering, Shown(text, "Bubbles Only"),
                            (long long)Layering::kBubblesOnly);
  return props;
}

// Values OBS hands back are clamped into each control's valid range, a choice to its nearest
// number, so that a hand-edited scene file cannot reach the effect with what it refuses.
FilterSettings SettingsFrom(obs_data_t* settings) {
  FilterSettings result;
  for (const bridge::ControlSpec& control : bridge::LinkedControls()) {
    const std::string key = SettingKeyOf(control.name);
    double value = control.kind == bridge::ControlKind::kChoice
                       ? double(obs_data_get_int(settings, key.c_str()))
                       : obs_data_get_double(settings, key.c_str());
    // Tested before the clamp, since fmax passes over a NaN: it would come out as valid_min
    // instead of the default, and an infinity as one of the limits.
    if (!std::isfinite(value)) value = control.default_value;
    value = std::fmin(std::fmax(value, control.valid_min), control.valid_max);
    // Pushed in LinkedControls order, which LiveFilter relies on when it reads controls[i] beside
    // the i-th control.
    result.controls.push_back(value);
  }
  result.shutter_degrees = obs_data_get_double(settings, kShutterKey);
  result.draft_when_behind = obs_data_get_bool(settings, kDraftKey);
  // Any stored number other than that of kBubblesOnly reads as kOverSource.
  result.layering = obs_data_get_int(settings, kLayeringKey) == (long long)Layering::kBubblesOnly
                        ? Layering::kBubblesOnly
                        : Layering::kOverSource;
  return result;
}

}  // namespace spumora::obs
