// The filter's parameters against what the effect itself registers: the same ranges and defaults,
// the documented default positions landing on the effect's own 16.16 defaults, and the mapping of
// hosts' doubles (clamped, rounded, choices) onto the controls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "frei0r/filter_instance.h"
#include "frei0r/filter_params.h"
#include "frei0r/frei0r_api.h"
#include "minihost/host.h"

namespace {

using spumora::frei0r::ControlValue;
using spumora::frei0r::FilterParam;
using spumora::frei0r::InRange;
using spumora::frei0r::kFilterParams;
using spumora::frei0r::ParamKind;
using spumora::frei0r::Units;

// Rounds to the nearest 16.16 step, so 0.1 becomes 6554 (6553.6 rounded) where truncation would
// give 6553. Ranges and defaults can then be compared as integers.
PF_Fixed Fixed(double value) { return PF_Fixed(std::llround(value * 65536.0)); }

// Walks the adapter's table and the effect's registered list side by side, so both must keep the
// same order. A control's number is one more than its place in that list.
TEST(FilterParams, TheSevenControlsHaveTheEffectsRangesDefaultsAndChoices) {
  minihost::Host host(spumora::frei0r::LinkedEffect());
  // Built on the host and declared after it, so it is destroyed first.
  minihost::Instance instance(host);
  const std::vector<PF_ParamDef>& registered = instance.registered();
  // Must stop the test on a mismatch, since the loop indexes seven entries without checking.
  ASSERT_EQ(registered.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    const FilterParam& param = kFilterParams[i];
    const PF_ParamDef& def = registered[i];
    SCOPED_TRACE(param.name);
    EXPECT_EQ(param.control, i + 1);
    EXPECT_EQ(param.type, F0R_PARAM_DOUBLE);
    if (param.kind == ParamKind::kSlider) {
      ASSERT_EQ(def.param_type, PF_Param_FIX_SLIDER);
      EXPECT_EQ(Fixed(param.min), def.u.fd.valid_min);
      EXPECT_EQ(Fixed(param.max), def.u.fd.valid_max);
      EXPECT_EQ(Fixed(param.natural_default), def.u.fd.default_value);
      // The default by the other route: as a position, mapped back to a value. For speed, 1 on -30
      // to 30 sits at 31/60, and that position has to return exactly 1.
      EXPECT_EQ(Fixed(ControlValue(param, spumora::frei0r::DefaultPosition(param))),
                def.u.fd.default_value);
    } else {
      ASSERT_EQ(param.kind, ParamKind::kChoice);
      ASSERT_EQ(def.param_type, PF_Param_POPUP);
      // Choices count from 1, so the highest one equals the number of choices. They are whole
      // numbers, compared without the 16.16 conversion.
      EXPECT_EQ(param.min, 1);
      EXPECT_EQ(param.max, def.u.pd.num_choices);
      EXPECT_EQ(param.natural_default, def.u.pd.default_value);
      EXPECT_EQ(ControlValue(param, spumora::frei0r::DefaultPosition(param)),
                def.u.pd.default_value);
    }
  }
}

// ffmpeg users copy the defaults from the explanations into positional lists; each must give the
// effect's default to the bit.
TEST(FilterParams, TheDefaultsTheExplanationsGiveAreTheEffectsDefaults) {
  for (int i = 0; i < 7; ++i) {
    const FilterParam& param = kFilterParams[i];
    SCOPED_TRACE(param.explanation);
    const std::string text = param.explanation;
    const size_t at = text.find("default ");
    ASSERT_NE(at, std::string::npos);
    // Skips the eight characters of "default " and reads the number there; stod stops at the first
    // character that cannot belong to it, so text may follow.
    const double written = std::stod(text.substr(at + 8));
    // Compared without tolerance, so an explanation that gives too few digits fails here.
    EXPECT_EQ(ControlValue(param, written), param.natural_default);
  }
}

TEST(FilterParams, HostsDoublesMapOntoTheControls) {
  // NaN compares false with both bounds, so clamping alone would not catch it; the control's
  // default is expected instead.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int index;
    double v;
    double expected;
  };
  // A slider's value is min + v x (max - min): for size, 0.1428571429 x 49 + 1 is just over 8 and
  // rounds to 8 on the grid. A choice is 1 + v x (N - 1) to the nearest, halves going up: 0.3 of
  // five choices is 2.2, so 2, and 0.5 of two is 1.5, so 2.
  const Case cases[] = {
      {0, 0.0, 0},
      {0, 1.0, 5000},
      {0, 0.5, 2500},
      {0, 2500, 5000},  // ffmpeg and MLT pass values beyond [0, 1] unclamped
      {0, -7, 0},
      {0, nan, 150},
      {1, 0.0, -30},
      {1, 1.0, 30},
      {1, 0.5, 0},
      {1, 0.5166666667, 1},  // rounded to the 16.16 grid
      {2, 1.0 / 3, 200},
      {4, 0.0, 1},
      {4, 1.0, 50},
      // choice k of N at (k - 1) / (N - 1); values between go to the nearest
      {5, 0.0, 1},
      {5, 0.49, 1},
      {5, 0.5, 2},
      {5, 1.0, 2},
      {5, 9.0, 2},
      {6, 0.0, 1},
      {6, 0.25, 2},
      {6, 0.5, 3},
      {6, 0.75, 4},
      {6, 1.0, 5},
      {6, 0.3, 2},
      {6, 0.9, 5},
      {6, nan, 4},
      // the README's common values
      {1, 0.5333333333, 2},
      {1, 0.55, 3},
      {1, 0.5833333333, 5},
      {1, 0.4833333333, -1},
      {2, 0.0333333333, 20},
      {2, 0.0833333333, 50},
      {3, 0.04, 2},
      {3, 0.01, 0.5},
      {4, 0.1428571429, 8},
      {4, 0.1836734694, 10},
      // six digits are not enough for a default that is no exact decimal
      {1, 0.516667, 65537.0 / 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kFilterParams[c.index].name) + " at " + std::to_string(c.v));
    EXPECT_EQ(ControlValue(kFilterParams[c.index], c.v), c.expected);
  }
  // Every value lies on the sliders' 16.16 grid.
  const double amplitude = ControlValue(kFilterParams[2], 0.123456789);
  // Scaling by a power of two is exact in a double, so any fraction left here comes from
  // ControlValue and not from the check.
  EXPECT_EQ(amplitude * 65536.0, std::round(amplitude * 65536.0));
}

// natural_units: the numbers are the controls' own values, clamped into their ranges.
TEST(FilterParams, NaturalUnitsAreTheControlsOwnValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int index;
    double v;
    double expected;
  };
  // Sliders are still rounded to the grid, which is why 0.1 is expected as 6554/65536, and choices
  // still go to the nearest whole number: 1.4 to 1, 4.6 to 5.
  const Case cases[] = {
      {0, 150, 150}, {0, 6000, 5000}, {0, -1, 0}, {1, -2.5, -2.5},
      {1, 45, 30},   {1, nan, 1},     {1, 7, 7},  {2, 0.1, 6554.0 / 65536},
      {4, 0, 1},     {4, 7, 7},       {5, 2, 2},  {5, 1.4, 1},
      {5, 9, 2},     {5, 0, 1},       {6, 3, 3},  {6, 4.6, 5},
      {6, nan, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kFilterParams[c.index].name) + " at " + std::to_string(c.v));
    // The units argument decides the result: read as a position, a size of 7 would be clamped to 1
    // and give 50.
    EXPECT_EQ(ControlValue(kFilterParams[c.index], c.v, Units::kNatural), c.expected);
  }
}

TEST(FilterParams, InRangeIsZeroToOneOrTheControlsRange) {
  // Speed's range reaches below zero, so the two units disagree on negative numbers: -30 is a
  // valid speed, while -0.1 is no valid position. Both ends count as inside.
  const FilterParam& speed = kFilterParams[1];
  EXPECT_TRUE(InRange(speed, 0.0, Units::kPositions));
  EXPECT_TRUE(InRange(speed, 1.0, Units::kPositions));
  EXPECT_FALSE(InRange(speed, 1.5, Units::kPositions));
  EXPECT_FALSE(InRange(speed, -0.1, Units::kPositions));
  EXPECT_TRUE(InRange(speed, -30, Units::kNatural));
  EXPECT_FALSE(InRange(speed, 30.5, Units::kNatural));
  // NaN has to count as outside in both units, which a test for "below min or above max" would
  // miss.
  EXPECT_FALSE(InRange(speed, std::numeric_limits<double>::quiet_NaN(), Units::kPositions));
  EXPECT_FALSE(InRange(speed, std::numeric_limits<double>::quiet_NaN(), Units::kNatural));
}

TEST(FilterParams, ShutterAngleIsAShareOfAFullTurn) {
  using spumora::frei0r::ShutterOfParam;
  // The result counts 65536 to a full turn and position 1 stands for two turns: 0.25 x 720 is 180
  // degrees, half a turn, 32768. Natural units are degrees, clamped at 720.
  EXPECT_EQ(ShutterOfParam(0.0), 0);
  EXPECT_EQ(ShutterOfParam(0.25), 32768);  // 180 degrees
  EXPECT_EQ(ShutterOfParam(1.0), 131072);  // 720 degrees
  EXPECT_EQ(ShutterOfParam(3.0), 131072);
  EXPECT_EQ(ShutterOfParam(-1.0), 0);
  EXPECT_EQ(ShutterOfParam(180, Units::kNatural), 32768);
  EXPECT_EQ(ShutterOfParam(1000, Units::kNatural), 131072);
}

TEST(FilterParams, PluginInfoNamesTheFilterAndTheEffectsVersion) {
  f0r_plugin_info_t info{};
  f0r_get_plugin_info(&info);
  EXPECT_STREQ(info.name, "spumora");
  EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
  EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
  EXPECT_EQ(info.frei0r_version, 1);  // GStreamer refuses later versions
  EXPECT_EQ(info.num_params, spumora::frei0r::kParamCount);
  const uint32_t version = spumora::frei0r::LinkedEffect().pipl().effect_version;
  // The major version sits from bit 19 up and the minor in the four bits from 15: 1.2 would be
  // 589824, which gives 1 when shifted by 19, and 18 when shifted by 15, whose low four bits are
  // 2.
  EXPECT_EQ(uint32_t(info.major_version), version >> 19);
  EXPECT_EQ(uint32_t(info.minor_version), (version >> 15) & 0xF);

  for (int i = 0; i < info.num_params; ++i) {
    f0r_param_info_t param{};
    f0r_get_param_info(&param, i);
    // Checked before the name is made into a std::string, which must not be built from a null
    // pointer.
    ASSERT_NE(param.name, nullptr);
    ASSERT_NE(param.explanation, nullptr);
    // One lowercase word: unquoted in melt, and GStreamer turns '_' into '-' only.
    const std::string name = param.name;
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string::npos) << name;
  }
}

TEST(FilterParams, InstancesReportTheirDefaultsAndKeepWhatHostsSet) {
  f0r_instance_t instance = f0r_construct(16, 16);
  ASSERT_NE(instance, nullptr);
  for (int i = 0; i < spumora::frei0r::kParamCount; ++i) {
    SCOPED_TRACE(kFilterParams[i].name);
    // The type decides what the untyped value pointer points to: a char pointer for texts, a
    // double for the rest.
    if (kFilterParams[i].type == F0R_PARAM_STRING) {
      const char* text = nullptr;
      f0r_get_param_value(instance, &text, i);
      EXPECT_STREQ(text, "auto");
    } else {
      // No position is -1, so a call that wrote nothing cannot pass as a default.
      double v = -1;
      f0r_get_param_value(instance, &v, i);
      EXPECT_EQ(v, spumora::frei0r::DefaultPosition(kFilterParams[i]));
    }
  }
  double speed = 0.75;
  f0r_set_param_value(instance, &speed, 1);
  const char* rate = "30000/1001";
  f0r_set_param_value(instance, &rate, spumora::frei0r::kFrameRateParam);
  double read = 0;
  f0r_get_param_value(instance, &read, 1);
  // The position comes back as it was set, not as the speed of 15 it stands for.
  EXPECT_EQ(read, 0.75);
  const char* text = nullptr;
  f0r_get_param_value(instance, &text, spumora::frei0r::kFrameRateParam);
  EXPECT_STREQ(text, "30000/1001");
  // Neither 99 nor -1 is an index of the table. Nothing is asserted afterwards; the calls only
  // have to return.
  f0r_set_param_value(instance, &speed, 99);  // ignored
  f0r_get_param_value(instance, &read, -1);
  f0r_destruct(instance);
}

}  // namespace
