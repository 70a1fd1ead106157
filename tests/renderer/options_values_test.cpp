// Control values and keyframes, and the framing and background options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/options/background_option.h"
#include "renderer/options/keyframes.h"
#include "renderer/options/view_options.h"
#include "tests/renderer/refusals.h"

namespace render_options {
namespace {

using spumora_test::ExpectRefusals;

// Checks the texts that set a control's keyframes, then the region, pixel aspect, resolution, card
// size and background options. Keyframe tables go through ExpectKeys together with a list of
// pop-up choices, which is empty for a plain number; these two lists serve as such choices, and an
// entry's place in its list decides the number its name parses to. Refused texts go through
// ExpectRefusals. The interpolation and range tests build their keys by hand, so they do not
// depend on the parser.
const std::vector<std::string> kReflections = {"Liquid", "Metal"};
// Numbering starts at 1, so Fade Inwards, the fourth entry, is 4. The names of two words let the
// tests try other ways of writing the space.
const std::vector<std::string> kShadings = {"None", "Lighten", "Darken", "Fade Inwards",
                                            "Fade Outwards"};

struct KeyCase {
  std::string text;
  // Must be listed in ascending frame order, as the parser returns them. A bare value is expected
  // as a single key at frame 0.
  std::vector<Keyframe> keys;
};

void ExpectKeys(const std::vector<KeyCase>& cases, const std::vector<std::string>& choices) {
  for (const KeyCase& c : cases) {
    const std::vector<Keyframe> keys = ParseKeyframes("--option", c.text, choices);
    // ASSERT and not EXPECT, because with unequal sizes the loop below could read past the end of
    // c.keys. A failure leaves this function, so the remaining rows of the table are not tried.
    ASSERT_EQ(keys.size(), c.keys.size()) << c.text;
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].frame, c.keys[i].frame) << c.text;
      EXPECT_EQ(keys[i].value, c.keys[i].value) << c.text;
    }
  }
}

// Keys may be given in any order but come out sorted by frame: 48:60,0:10 gives the same result as
// 0:10,48:60.
TEST(KeyframesTest, ReadsValuesAndSortedKeys) {
  ExpectKeys(
      {
          {"42", {{0, 42}}},
          {"-0.5", {{0, -0.5}}},
          {"1e2", {{0, 100}}},
          {"0:10,48:60", {{0, 10}, {48, 60}}},
          {"48:60,0:10", {{0, 10}, {48, 60}}},
          {"-5:1.5,5:2", {{-5, 1.5}, {5, 2}}},
          {" 0 : 1 , 10 : 2 ", {{0, 1}, {10, 2}}},
          {"7:3", {{7, 3}}},
      },
      {});
}

// Case does not matter in a name, and a hyphen or an underscore may stand for the space. The
// number and the name of an entry give the same value.
TEST(KeyframesTest, ReadsPopUpEntriesByNameOrNumber) {
  ExpectKeys({{"metal", {{0, 2}}},
              {"Liquid", {{0, 1}}},
              {"2", {{0, 2}}},
              {"0:liquid,10:METAL", {{0, 1}, {10, 2}}}},
             kReflections);
  ExpectKeys({{"fade-inwards", {{0, 4}}}, {"Fade Outwards", {{0, 5}}}, {"fade_inwards", {{0, 4}}}},
             kShadings);
}

TEST(KeyframesTest, RefusesMalformedValuesKeysAndChoices) {
  // No choices are passed here, so a word such as abc has to fail as a number. So do nan and inf,
  // which the standard C conversions would read.
  const auto parse = [](const std::string& text) { ParseKeyframes("--bubble-size", text); };
  ExpectRefusals(
      {
          {"", "FRAME:VALUE"},
          {"abc", "not a number"},
          {"nan", "not a number"},
          {"inf", "not a number"},
          {"0:", "no value after its frame"},
          {"0:abc", "not a number", "abc"},
          {":5", "frame number"},
          {"x:5", "frame number"},
          {"1.5:5", "frame number"},
      },
      "--bubble-size", parse);
  // A bare value is accepted only when it is the whole text. In 0:1,5 the second item has no
  // frame, and the message quotes just that 5.
  ExpectRefusals({{"0:1,0:2", "two keys at frame 0"},
                  {"0:1,,2:3", "FRAME:VALUE"},
                  {"0:1,5", "FRAME:VALUE", "5"}},
                 "--bubble-size", parse);
  // With two choices the valid numbers are 1 and 2, so 0 and 3 try both sides of the range.
  ExpectRefusals({{"gold", "1 Liquid, 2 Metal"},
                  {"3", "not one of the choices"},
                  {"0", "not one of the choices"}},
                 "--reflection-type", [](const std::string& text) {
                   ParseKeyframes("--reflection-type", text, kReflections);
                 });
}

// At frame 2.5, a quarter of the way from 10 to 20, linear gives 10 + 0.25 * 10 = 12.5, while hold
// stays at 10 until frame 10 itself, where it becomes 20. Before the first key and after the last,
// both give the nearest key's value.
TEST(KeyframesTest, InterpolatesBetweenKeysAndHoldsOutside) {
  const std::vector<Keyframe> keys = {{0, 10}, {10, 20}, {20, 0}};
  const struct {
    double frame;
    double linear;
    double hold;
  } cases[] = {
      {-5, 10, 10}, {0, 10, 10},  {2.5, 12.5, 10}, {5, 15, 10},
      {10, 20, 20}, {15, 10, 20}, {20, 0, 0},      {99, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(ValueAtFrame(keys, c.frame, Interpolation::kLinear), c.linear) << c.frame;
    EXPECT_DOUBLE_EQ(ValueAtFrame(keys, c.frame, Interpolation::kHold), c.hold) << c.frame;
  }
  // A single key has no neighbour to interpolate towards, so its value must hold on both sides.
  const std::vector<Keyframe> constant = {{0, 7}};
  EXPECT_EQ(ValueAtFrame(constant, -100, Interpolation::kLinear), 7);
  EXPECT_EQ(ValueAtFrame(constant, 100, Interpolation::kLinear), 7);
}

TEST(KeyframesTest, RangeCheckNamesOptionAndRange) {
  // The keys sit exactly on 0 and 100, so both ends of the range must count as inside.
  const std::vector<Keyframe> inside = {{0, 0}, {10, 100}};
  EXPECT_NO_THROW(CheckKeyframesInRange("--bubble-amount", inside, 0, 100));
  // The first key is valid, so the check has to go on to the second and quote its value.
  const std::vector<Keyframe> outside = {{0, 50}, {10, 100.5}};
  try {
    CheckKeyframesInRange("--bubble-amount", outside, 0, 100);
    // Reached only when nothing was thrown; without it an accepted value would let the test pass.
    ADD_FAILURE() << "accepted";
  } catch (const OptionError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("--bubble-amount"), std::string::npos) << message;
    EXPECT_NE(message.find("'100.5'"), std::string::npos) << message;
    EXPECT_NE(message.find("0 to 100"), std::string::npos) << message;
  }
}

TEST(ViewOptionsTest, AcceptsRegionsAspectsResolutionsAndCards) {
  const PF_Rect region = ParseRegion(" 10, 20 ,30,40");
  EXPECT_EQ(region.left, 10);
  EXPECT_EQ(region.top, 20);
  EXPECT_EQ(region.right, 30);
  EXPECT_EQ(region.bottom, 40);

  // A whole number is taken as a ratio over 1, so 2 means 2/1.
  const struct {
    std::string text;
    int32_t num;
    uint32_t den;
  } aspects[] = {{"10/11", 10, 11}, {"1/1", 1, 1}, {"2", 2, 1}, {"4/3", 4, 3}};
  for (const auto& c : aspects) {
    const PF_RationalScale aspect = ParsePixelAspect(c.text);
    EXPECT_EQ(aspect.num, c.num) << c.text;
    EXPECT_EQ(aspect.den, c.den) << c.text;
  }

  const std::pair<std::string, int32_t> resolutions[] = {
      {"full", 1}, {"half", 2}, {"third", 3}, {"quarter", 4}};
  for (const auto& [name, factor] : resolutions) EXPECT_EQ(ParseResolution(name), factor) << name;

  const CardSize card = ParseCardSize("640X480");
  EXPECT_EQ(card.width, 640);
  EXPECT_EQ(card.height, 480);
  EXPECT_EQ(ParseCardSize("1x1").width, 1);
}

// A region is empty when right is not beyond left or bottom is not below top: 0,9,5,9 has width 5
// but height 0.
TEST(ViewOptionsTest, RefusesEmptyMisplacedAndMalformedValues) {
  ExpectRefusals(
      {
          {"0,0,0,10", "is empty"},
          {"5,0,4,10", "is empty"},
          {"0,9,5,9", "is empty"},
          {"-1,0,5,5", "left of or above"},
          {"1,2,3", "LEFT,TOP,RIGHT,BOTTOM"},
          {"1,2,3,4,5", "LEFT,TOP,RIGHT,BOTTOM"},
          {"a,b,c,d", "LEFT,TOP,RIGHT,BOTTOM"},
      },
      "--region", [](const std::string& text) { ParseRegion(text); });
  ExpectRefusals({{"0/1", "N/D"}, {"1/0", "N/D"}, {"-1/2", "N/D"}, {"1.5", "N/D"}, {"", "N/D"}},
                 "--pixel-aspect", [](const std::string& text) { ParsePixelAspect(text); });
  // Unlike pop-up entries, these names must match in case, and the factor is not accepted in place
  // of the name: 2 is refused although half gives 2.
  ExpectRefusals(
      {{"double", "full, half, third, quarter"}, {"2", "full, half"}, {"Half", "full, half"}},
      "--resolution", [](const std::string& text) { ParseResolution(text); });
  // A side above 30000 is well formed, so its message gives the range, while a side of 0 gets the
  // words about the form.
  ExpectRefusals({{"0x10", "WIDTHxHEIGHT"},
                  {"10x", "WIDTHxHEIGHT"},
                  {"x10", "WIDTHxHEIGHT"},
                  {"30001x10", "1 to 30000"},
                  {"10*10", "WIDTHxHEIGHT"}},
                 "--card", [](const std::string& text) { ParseCardSize(text); });
}

TEST(BackgroundOptionTest, ReadsKindsAndColours) {
  EXPECT_EQ(ParseBackground("transparent").kind, BackgroundChoice::Kind::kTransparent);
  EXPECT_EQ(ParseBackground("input").kind, BackgroundChoice::Kind::kInput);
  // The three channels differ, FF being 255, 80 being 128 and 01 being 1, so a swap of any two
  // would show.
  for (const std::string text : {"#FF8001", "#ff8001"}) {
    const BackgroundChoice colour = ParseBackground(text);
    EXPECT_EQ(colour.kind, BackgroundChoice::Kind::kColour);
    EXPECT_EQ(colour.red, 255);
    EXPECT_EQ(colour.green, 128);
    EXPECT_EQ(colour.blue, 1);
  }
  // The last row puts a sign where a digit belongs. Conversions such as strtol take a leading plus
  // and would read +F as 15, so the digits themselves have to be checked.
  ExpectRefusals({{"#FF80", "#RRGGBB"},
                  {"FF8000", "#RRGGBB"},
                  {"#GG0000", "#RRGGBB"},
                  {"red", "#RRGGBB"},
                  {"#FF80000", "#RRGGBB"},
                  {"#+F8000", "#RRGGBB"}},
                 "--background", [](const std::string& text) { ParseBackground(text); });
}

}  // namespace
}  // namespace render_options
