// The host's side of the controls: which registrations it refuses, what a check-out holds at a
// layer frame, and how a host time becomes a layer frame.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "minihost/param_table.h"

namespace {

using minihost::LayerFrameOf;
using minihost::ParamTable;
using minihost::ParamValue;

// Builds a slider definition, scaling its doubles by 65536 into PF_Fixed, so 2.5 becomes 163840.
// The memset clears the whole record, union included, so that fields not set here read as zero.
PF_ParamDef Slider(int32_t id, double low, double high, double value) {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  def.param_type = PF_Param_FIX_SLIDER;
  def.id = id;
  def.u.fd.valid_min = PF_Fixed(low * 65536);
  def.u.fd.valid_max = PF_Fixed(high * 65536);
  def.u.fd.value = def.u.fd.default_value = PF_Fixed(value * 65536);
  return def;
}

// The definition holds the caller's pointer to names, so that string must live until the table has
// taken the definition. The count and value are not checked against names here, which lets a test
// make them disagree. Choices are separated by '|' and numbered from 1.
PF_ParamDef Popup(int32_t id, const char* names, int16_t count, int16_t value) {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  def.param_type = PF_Param_POPUP;
  def.id = id;
  def.u.pd.names = names;
  def.u.pd.num_choices = count;
  def.u.pd.value = def.u.pd.default_value = value;
  return def;
}

TEST(ParamTable, RefusesWhatAHostWouldNotRegister) {
  struct Case {
    const char* what;
    int32_t index;
    PF_ParamDef def;
    const char* refusal;  // "" when accepted
  };
  // The layer case is an otherwise valid slider with only its type changed, so its refusal must
  // come from the type check.
  PF_ParamDef layer = Slider(1, 0, 1, 0);
  layer.param_type = PF_Param_LAYER;
  // Each refused definition breaks a single rule, and its message must contain the given text. The
  // first control appended to an empty table lands at index 1, so its id must be 1 as well; that
  // is why id 2 is refused.
  const Case cases[] = {
      {"a slider appended as the first control", -1, Slider(1, 0, 10, 5), ""},
      {"a pop-up appended as the first control", -1, Popup(1, "A|B|C", 3, 2), ""},
      {"an explicit index", 1, Slider(1, 0, 10, 5), "index 1"},
      {"an id that is not the index it lands at", -1, Slider(2, 0, 10, 5), "id 2 at index 1"},
      {"a layer", -1, layer, "parameter type 0"},
      {"a slider default outside its range", -1, Slider(1, 0, 10, 11), "outside its valid range"},
      {"a pop-up with fewer names than choices", -1, Popup(1, "A|B", 3, 1), "do not match"},
      {"a pop-up default beyond its choices", -1, Popup(1, "A|B", 2, 3), "outside its choices"},
      {"a pop-up without names", -1, Popup(1, nullptr, 2, 1), "without choices"},
  };
  for (const Case& c : cases) {
    // A fresh table for each case keeps index 1 the next one to fill. Add reports a refusal as
    // text and an acceptance as an empty string.
    ParamTable table;
    const std::string refusal = table.Add(c.index, &c.def);
    if (*c.refusal == '\0') {
      EXPECT_EQ(refusal, "") << c.what;
      EXPECT_EQ(table.registered().size(), 1u) << c.what;
    } else {
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.what << ": " << refusal;
      // A refused definition must leave nothing behind in the table.
      EXPECT_TRUE(table.registered().empty()) << c.what;
    }
  }
}

TEST(ParamTable, KeepsItsOwnCopyOfThePopupChoices) {
  ParamTable table;
  char names[] = "Liquid|Metal";
  const PF_ParamDef def = Popup(1, names, 2, 1);
  ASSERT_EQ(table.Add(-1, &def), "");
  // Overwrites the caller's buffer in place with a text of the same length. Had the table kept
  // only the pointer, the new names would show in the check below.
  std::strcpy(names, "Xxxxxx|Yyyyy");
  EXPECT_STREQ(table.registered()[0].u.pd.names, "Liquid|Metal");
}

TEST(ParamTable, ChecksOutTheValueAtTheFrameRoundedForTheControl) {
  ParamTable table;
  const PF_ParamDef slider = Slider(1, -100, 100, 2.5);
  const PF_ParamDef popup = Popup(2, "A|B|C", 3, 2);
  ASSERT_EQ(table.Add(-1, &slider), "");
  ASSERT_EQ(table.Add(-1, &popup), "");
  EXPECT_EQ(table.AtFrame(1, 7).u.fd.value, 163840) << "the default until a value is set";
  EXPECT_EQ(table.AtFrame(2, 7).u.pd.value, 2);

  table.Set(1, ParamValue{{{10, 1.0}, {0, 0.0}}});  // out of order: the table sorts the keys
  table.Set(2, ParamValue{{{0, 1}, {4, 3}}});
  struct Case {
    double frame;
    PF_Fixed slider;
    int32_t popup;
  };
  // The slider climbs from 0 to 1 over ten frames, so frame 2.5 gives 0.25 x 65536 = 16384. The
  // pop-up is interpolated as a number too, from 1 to 3 over four frames, and only then rounded to
  // a choice.
  const Case cases[] = {
      {-3, 0, 1},                       // held before the first key
      {0, 0, 1},       {1, 6554, 2},    // 0.1 x 65536 = 6553.6 rounds up; 1.5 rounds up
      {2.5, 16384, 2},                  // 2.25 rounds down
      {5, 32768, 3},                    // past the pop-up's last key
      {10, 65536, 3},  {25, 65536, 3},  // held after the last key
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.AtFrame(1, c.frame).u.fd.value, c.slider) << "frame " << c.frame;
    EXPECT_EQ(table.AtFrame(2, c.frame).u.pd.value, c.popup) << "frame " << c.frame;
  }
  // Controls 1 and 2 are the only ones registered, so setting index 3 throws and does not create a
  // control.
  EXPECT_THROW(table.Set(3, ParamValue::Constant(1)), std::out_of_range);
}

TEST(ParamValue, InterpolatesBetweenKeysAndHoldsBeyondThem) {
  // Two keys at frame 4 make a step. Before it the value climbs toward 20, so frame 3.5 gives
  // 17.5; at frame 4 the later key wins with 50; from there it falls to 30 at frame 8, so frame 6
  // gives 40.
  const ParamValue value{{{2, 10}, {4, 20}, {4, 50}, {8, 30}}};
  struct Case {
    double frame, expected;
  };
  const Case cases[] = {{-1e9, 10}, {2, 10}, {3, 15}, {3.5, 17.5}, {4, 50},
                        {6, 40},    {8, 30}, {9, 30}, {1e9, 30}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(value.At(c.frame), c.expected) << c.frame;
  // A value without keys reads as zero.
  EXPECT_EQ(ParamValue{}.At(3), 0.0);
  EXPECT_EQ(ParamValue::Constant(-4.5).At(1e6), -4.5);
}

TEST(LayerFrameOf, CountsLayerFramesOfTheCallsFrameRate) {
  struct Case {
    int32_t time;
    uint32_t time_scale, frame_time_scale;
    int32_t frame_duration;
    double frame;
  };
  // The frame is time x frame_time_scale / (time_scale x frame_duration), so 98 x 25 / (50 x 2) =
  // 24.5. Fractions and negative frames are kept. A zero time scale or frame duration would make
  // the divisor zero, so those cases give frame 0.
  const Case cases[] = {
      {50, 25, 25, 1, 50},                      // one unit per frame
      {49, 25, 25, 2, 24.5},                    // between two layer frames
      {98, 50, 25, 2, 24.5},                    // the same instant asked at a finer time scale
      {-6, 25, 25, 2, -3},   {7, 0, 25, 1, 0},  // no time scale: frame 0
      {7, 25, 25, 0, 0},                        // no frame duration: frame 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LayerFrameOf(c.time, c.time_scale, c.frame_time_scale, c.frame_duration), c.frame)
        << c.time << "/" << c.time_scale;
  }
}

}  // namespace
