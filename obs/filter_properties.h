// The filter's settings as OBS stores and shows them. The effect's controls come from its
// registration (bridge/controls.h): each is stored under a key made from its registered name
// ("Bubble Speed" is bubble_speed) and shown under the locale's text for the name with its spaces
// left out ("BubbleSpeed"), or the registered name itself where the locale has none. Then what
// OBS cannot otherwise tell the effect: the shutter angle, the draft look when behind, and
// whether the bubbles are laid over the source.
#pragma once

#include <string>
#include <string_view>

#include "obs/live_filter.h"

struct obs_data;
struct obs_properties;

namespace spumora::obs {

inline constexpr const char* kShutterKey = "shutter_angle";
inline constexpr const char* kDraftKey = "draft_when_behind";
inline constexpr const char* kLayeringKey = "layering";

// "Bubble Speed" -> "bubble_speed".
std::string SettingKeyOf(std::string_view registered_name);
// "Fade Inwards" -> "FadeInwards": the locale's key for a registered name or choice.
std::string LocaleKeyOf(std::string_view registered_name);

// `text`: the locale's text for a key, or null where it has none.
using LocaleText = const char* (*)(const char* key);

void SetDefaults(obs_data* settings);
obs_properties* MakeProperties(LocaleText text);
FilterSettings SettingsFrom(obs_data* settings);

}  // namespace spumora::obs
