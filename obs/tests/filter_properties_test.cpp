/*
 * Checks the keys derived from display names, and that the locale file has an entry for the texts
 * looked up by them. The second test gathers the names and choices of the linked controls, turns
 * each into a key with LocaleKeyOf and looks it up among the keys read from the file.
 */
#include "obs/filter_properties.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "bridge/controls.h"

namespace spumora::obs {
namespace {

// A key is everything before the first '=', untrimmed, and lines without one are skipped. A file
// that cannot be opened gives an empty set, which the caller asserts against.
std::set<std::string> LocaleKeys() {
  std::ifstream ini(SPUMORA_OBS_LOCALE);
  std::set<std::string> keys;
  for (std::string line; std::getline(ini, line);) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) keys.insert(line.substr(0, equals));
  }
  return keys;
}

TEST(FilterProperties, KeysComeFromTheRegisteredNames) {
  EXPECT_EQ(SettingKeyOf("Bubble Speed"), "bubble_speed");
  EXPECT_EQ(LocaleKeyOf("Fade Inwards"), "FadeInwards");
}

// Every name and choice the effect registers, and the filter's own settings, have their text.
TEST(FilterProperties, TheLocaleNamesEveryControlAndChoice) {
  const std::set<std::string> keys = LocaleKeys();
  ASSERT_FALSE(keys.empty()) << SPUMORA_OBS_LOCALE;
  std::vector<std::string> names = {"Spumora",
                                    "Shutter Angle",
                                    "Draft Look When Behind",
                                    "Layering",
                                    "Over The Source",
                                    "Bubbles Only",
                                    "Draft Look When Behind.Description"};
  for (const bridge::ControlSpec& control : bridge::LinkedControls()) {
    names.push_back(control.name);
    names.insert(names.end(), control.choices.begin(), control.choices.end());
  }
  for (const std::string& name : names)
    EXPECT_TRUE(keys.count(LocaleKeyOf(name))) << name << " has no text in en-US.ini";
}

}  // namespace
}  // namespace spumora::obs
