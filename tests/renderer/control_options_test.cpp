// The controls' keys and options (bridge's schema) derived from their registered names.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bridge/controls.h"

namespace {

using namespace spumora::bridge;

// Checks how controls registered by an effect become command-line options: HyphenatedKey turns a
// name into a key, SplitChoices cuts a popup's names at the bars, ParseChoice matches typed text
// against them, and ControlOptionsOf builds the options from an array of parameter definitions.
// The tables print the failing text in quotes, so that empty or space-padded input shows.
TEST(ControlOptions, KeysAreLowerCaseWordsJoinedByOneHyphen) {
  struct Case {
    const char* text;
    const char* key;
  };
  const Case cases[] = {
      {"Bubble Speed", "bubble-speed"},
      {"Fade Inwards", "fade-inwards"},
      {"Liquid", "liquid"},
      {"  Wobble   Frequency ", "wobble-frequency"},
      {"Size (px) / 2", "size-px-2"},
      {"", ""},
      {"--", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HyphenatedKey(c.text), c.key) << '"' << c.text << '"';
}

TEST(ControlOptions, ChoicesAreTakenByKeyOrByNumber) {
  const std::vector<std::string> choices =
      SplitChoices("None|Lighten|Darken|Fade Inwards|Fade Outwards");
  ASSERT_EQ(choices.size(), 5u);
  EXPECT_EQ(choices[3], "Fade Inwards");
  struct Case {
    const char* text;
    std::optional<int32_t> choice;
  };
  // Numbers count from 1, so choices[3] answers to "fade-inwards" and to 4, while 0 and 6 fall
  // outside the five. A display name, part of a key, trailing letters or a number too large for
  // int32_t gives no choice.
  const Case cases[] = {
      {"none", 1},
      {"fade-inwards", 4},
      {"fade-outwards", 5},
      {"1", 1},
      {"5", 5},
      {"0", std::nullopt},
      {"6", std::nullopt},
      {"Fade Inwards", std::nullopt},
      {"fade", std::nullopt},
      {"", std::nullopt},
      {"4x", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseChoice(c.text, choices), c.choice) << '"' << c.text << '"';
  EXPECT_EQ(SplitChoices("Solo"), std::vector<std::string>{"Solo"});
}

TEST(ControlOptions, OneOptionPerRegisteredControlFromIndexOne) {
  std::vector<PF_ParamDef> registered(2);
  std::memset(registered.data(), 0, sizeof(PF_ParamDef) * registered.size());
  registered[0].param_type = PF_Param_FIX_SLIDER;
  std::strcpy(registered[0].name, "Bubble Amount");
  registered[1].param_type = PF_Param_POPUP;
  std::memset(registered[1].name, 'R', sizeof registered[1].name);  // a full name, no terminator
  registered[1].u.pd.names = "Liquid|Metal";
  const std::vector<ControlSpec> options = ControlsOf(registered);
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0].index, 1);
  EXPECT_EQ(options[0].option, "--bubble-amount");
  EXPECT_TRUE(options[0].choices.empty());
  EXPECT_EQ(options[1].index, 2);
  EXPECT_EQ(options[1].name, std::string(sizeof registered[1].name, 'R'));
  EXPECT_EQ(options[1].choices, (std::vector<std::string>{"Liquid", "Metal"}));
}

}  // namespace
