// Registration and reading of the controls against a small host of in_data callbacks that keeps
// what was registered, lends definitions and checks that every check-out is checked back in.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "params/params.h"
#include "simulation/frame_controls.h"
#include "tests/support/controls.h"

namespace spumora {
namespace {

// The defaulted comparison lets a test check a whole sequence of calls at once, including their
// order and number.
struct CheckoutCall {
  int32_t index, time, time_step;
  uint32_t time_scale;
  bool operator==(const CheckoutCall&) const = default;
};

// A host made of static callbacks that find their state through effect_ref, which points back at
// the fixture. Tests set what is lent or refused, call the readers or ParamsSetup with in_data_,
// then look at the recorded calls.
class ControlsHost : public ::testing::Test {
 protected:
  ControlsHost() {
    // The strcpy callback receives no effect reference, so it reaches the fixture through this
    // pointer. It holds one fixture at a time, which suits tests that run one after another in a
    // process.
    active = this;
    utils_.ansi.strcpy = &HostStrcpy;
    in_data_.inter.add_param = &AddParam;
    in_data_.inter.checkout_param = &CheckoutParam;
    in_data_.inter.checkin_param = &CheckinParam;
    in_data_.utils = &utils_;
    in_data_.effect_ref = this;
    // Time, step and scale are all different, so swapped arguments show up in the recorded
    // check-outs.
    in_data_.current_time = 75;
    in_data_.time_step = 3;
    in_data_.time_scale = 30;
  }
  ~ControlsHost() override {
    // Being in the destructor, the balance is checked after each test of this fixture, including
    // those that say nothing about check-ins.
    EXPECT_EQ(outstanding_, 0) << "check-outs not checked in";
    EXPECT_EQ(stray_checkins_, 0) << "check-ins of nothing checked out";
    active = nullptr;
  }

  void LendSlider(int32_t index, PF_Fixed raw) {
    PF_ParamDef def{};
    def.param_type = PF_Param_FIX_SLIDER;
    def.u.fd.value = raw;
    lent_[index] = def;
  }
  void LendPopup(int32_t index, int32_t choice) {
    PF_ParamDef def{};
    def.param_type = PF_Param_POPUP;
    def.u.pd.value = choice;
    lent_[index] = def;
  }

  static ControlsHost& Of(PF_ProgPtr ref) { return *static_cast<ControlsHost*>(ref); }

  static char* HostStrcpy(char* dest, const char* src) {
    active->copied_names_.emplace_back(src);
    return std::strcpy(dest, src);
  }
  static PF_Err AddParam(PF_ProgPtr ref, int32_t index, PF_ParamDef* def) {
    ControlsHost& host = Of(ref);
    // Recorded before the refusal is decided, so add_indices_ counts the refused call while
    // registered_ does not. The count is also what picks the nth call, so clearing the vector
    // starts it again.
    host.add_indices_.push_back(index);
    if (int32_t(host.add_indices_.size()) == host.refuse_add_nth_) return host.refusal_;
    // A copy is kept because the caller's definition need not outlive the call. Pointers inside
    // it, such as a popup's choice text, still refer to the caller's memory and are read later by
    // ExpectSameDefinition.
    PF_ParamDef kept;
    std::memcpy(&kept, def, sizeof kept);
    host.registered_.push_back(kept);
    return PF_Err_NONE;
  }
  static PF_Err CheckoutParam(PF_ProgPtr ref, int32_t index, int32_t time, int32_t time_step,
                              uint32_t time_scale, PF_ParamDef* param) {
    ControlsHost& host = Of(ref);
    // Refused check-outs are recorded too. An index the test has not lent makes the at below
    // throw, so an unexpected read fails the test instead of yielding zeros.
    host.checkouts_.push_back({index, time, time_step, time_scale});
    // A refusing host may still leave something in the definition; none of it is to be used.
    *param = host.lent_.at(index);
    // A refusal leaves outstanding_ alone, so checking the refused definition in with nothing else
    // out counts as stray.
    if (host.checkout_refusal_) return host.checkout_refusal_;
    ++host.outstanding_;
    return PF_Err_NONE;
  }
  static PF_Err CheckinParam(PF_ProgPtr ref, PF_ParamDef*) {
    ControlsHost& host = Of(ref);
    ++host.checkins_;
    if (host.outstanding_ == 0)
      ++host.stray_checkins_;
    else
      --host.outstanding_;
    // The refusal is returned after the balance is settled: a refused check-in still counts as
    // giving the definition back.
    return host.checkin_refusal_;
  }

  static inline ControlsHost* active = nullptr;

  PF_UtilCallbacks utils_{};
  PF_InData in_data_{};
  PF_OutData out_data_{};

  // Counted from 1; the default 0 matches no call, so nothing is refused.
  int refuse_add_nth_ = 0;
  PF_Err refusal_ = 0;
  std::vector<int32_t> add_indices_;
  std::vector<PF_ParamDef> registered_;
  std::vector<std::string> copied_names_;

  std::map<int32_t, PF_ParamDef> lent_;
  PF_Err checkout_refusal_ = 0;
  PF_Err checkin_refusal_ = 0;
  std::vector<CheckoutCall> checkouts_;
  int outstanding_ = 0;
  int checkins_ = 0;
  int stray_checkins_ = 0;
};

using spumora_test::controls::ExpectedControl;
using spumora_test::controls::Fixed;
using spumora_test::controls::kExpectedControls;

// Each control as the host must receive it, byte for byte: all that is not listed is zero.
PF_ParamDef DefinitionOf(const ExpectedControl& control) {
  PF_ParamDef def;
  // Clears padding and unused union bytes as well, which an initializer need not do; the record is
  // later compared with memcmp.
  std::memset(&def, 0, sizeof def);
  def.param_type = control.type;
  def.id = control.index;
  std::strcpy(def.name, control.name);
  if (control.slider()) {
    // The control's value goes in twice, as the current value and again after the slider's range
    // as the default. The popup branch does the same with its choice.
    def.u.fd = {Fixed(control.value),      Fixed(control.valid_min),
                Fixed(control.valid_max),  Fixed(control.slider_min),
                Fixed(control.slider_max), Fixed(control.value),
                control.decimals,          0};
  } else {
    def.u.pd = {control.value, control.num_choices, int16_t(control.value), control.choices};
  }
  return def;
}

std::vector<PF_ParamDef> ExpectedControls() {
  std::vector<PF_ParamDef> defs;
  for (const ExpectedControl& control : kExpectedControls) defs.push_back(DefinitionOf(control));
  return defs;
}

// The choice texts are compared by content, the rest of the record by bytes.
void ExpectSameDefinition(const PF_ParamDef& actual, const PF_ParamDef& expected) {
  SCOPED_TRACE(expected.name);
  // Work on copies, because the text pointers are cleared below and the caller's records must stay
  // as they are.
  PF_ParamDef a = actual, e = expected;
  if (e.param_type == PF_Param_POPUP) {
    ASSERT_NE(a.u.pd.names, nullptr);
    EXPECT_STREQ(a.u.pd.names, e.u.pd.names);
    // Equal texts may lie at different addresses, so both pointers are nulled once the contents
    // have been compared; otherwise the memcmp below would fail on them.
    a.u.pd.names = e.u.pd.names = nullptr;
  }
  // These checks name the field that differs; the memcmp after them only tells that something
  // does.
  EXPECT_EQ(a.param_type, e.param_type);
  EXPECT_EQ(a.id, e.id);
  EXPECT_STREQ(a.name, e.name);
  EXPECT_EQ(a.u.fd.value, e.u.fd.value);
  EXPECT_EQ(std::memcmp(&a, &e, sizeof a), 0) << "a field or byte outside the table is set";
}

TEST_F(ControlsHost, RegistersTheSevenControlsInOrderAndCountsEight) {
  // A start value other than 8 shows that ParamsSetup writes the count itself. Eight is the seven
  // controls plus the input layer at index 0.
  out_data_.num_params = 99;
  ASSERT_EQ(ParamsSetup(in_data_, out_data_), PF_Err_NONE);

  const std::vector<PF_ParamDef> expected = ExpectedControls();
  ASSERT_EQ(registered_.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ExpectSameDefinition(registered_[i], expected[i]);
  EXPECT_EQ(add_indices_, std::vector<int32_t>(7, -1)) << "every control is appended";
  EXPECT_EQ(copied_names_.size(), 7u) << "names go through the host's strcpy";
  EXPECT_EQ(out_data_.num_params, 8);
}

TEST_F(ControlsHost, SlidersRegisterInFixedPoint) {
  ASSERT_EQ(ParamsSetup(in_data_, out_data_), PF_Err_NONE);
  ASSERT_EQ(registered_.size(), 7u);
  // The expected numbers are written out, not computed with Fixed, so a mistake in that helper
  // cannot hide here: 5000 * 65536 = 327680000 and -30 * 65536 = -1966080.
  EXPECT_EQ(registered_[0].u.fd.valid_max, 327680000) << "5000";
  EXPECT_EQ(registered_[1].u.fd.valid_min, -1966080) << "-30";
  EXPECT_EQ(registered_[1].u.fd.slider_min, 0) << "speed slider starts at 0";
}

TEST_F(ControlsHost, StopsAtTheFirstRefusedRegistration) {
  struct Case {
    int refuse_nth;
    PF_Err code;
  };
  // The first, a middle and the last registration are refused, each with its own code. Refusing
  // the third leaves three recorded calls and two kept definitions, with ids 1 and 2.
  for (const Case& c : {Case{1, 4}, Case{3, -77}, Case{7, 512}}) {
    SCOPED_TRACE(c.refuse_nth);
    refuse_add_nth_ = c.refuse_nth;
    refusal_ = c.code;
    add_indices_.clear();
    registered_.clear();
    out_data_.num_params = 1;

    EXPECT_EQ(ParamsSetup(in_data_, out_data_), c.code);
    EXPECT_EQ(add_indices_.size(), size_t(c.refuse_nth)) << "nothing after the refusal";
    ASSERT_EQ(registered_.size(), size_t(c.refuse_nth - 1));
    for (size_t i = 0; i < registered_.size(); ++i) EXPECT_EQ(registered_[i].id, int32_t(i + 1));
    EXPECT_EQ(out_data_.num_params, 1) << "num_params kept";
  }
}

TEST_F(ControlsHost, SliderReadsAreValueOver65536AtTheAskedTime) {
  struct Case {
    PF_Fixed raw;
    double value;
  };
  // Dividing by 65536 is exact in a double, so the values are compared for equality: 163840 is
  // 2.5, and raw 1 is the smallest step.
  for (const Case& c : {Case{163840, 2.5}, Case{-1966080, -30.0}, Case{1, 1.0 / 65536},
                        Case{Fixed(5000), 5000.0}}) {
    SCOPED_TRACE(c.raw);
    checkouts_.clear();
    LendSlider(kParamBubbleSpeed, c.raw);
    EXPECT_EQ(ParamAtTime(in_data_, kParamBubbleSpeed, 41, 2, 24), c.value);
    EXPECT_EQ(checkouts_, (std::vector<CheckoutCall>{{kParamBubbleSpeed, 41, 2, 24}}));

    PF_Fixed raw = 0;
    EXPECT_EQ(RawParamAtTime(in_data_, kParamBubbleSpeed, -8, 1, 25, raw), PF_Err_NONE);
    EXPECT_EQ(raw, c.raw);
    EXPECT_EQ(checkouts_.back(), (CheckoutCall{kParamBubbleSpeed, -8, 1, 25}));

    EXPECT_EQ(FixedParamAtTime(in_data_, kParamBubbleSpeed, 7, 2, 24), c.raw);
    EXPECT_EQ(checkouts_.back(), (CheckoutCall{kParamBubbleSpeed, 7, 2, 24}));
  }
  // Four cases with three reads each, every one checked in.
  EXPECT_EQ(checkins_, 12);
}

TEST_F(ControlsHost, PopupsAreReadAtTheFrameTime) {
  LendPopup(kParamReflectionType, kReflectionMetal);
  LendPopup(kParamShadingType, kShadingNone);
  EXPECT_EQ(PopupAtFrameTime(in_data_, kParamReflectionType), kReflectionMetal);
  EXPECT_EQ(PopupAtFrameTime(in_data_, kParamShadingType), kShadingNone);
  EXPECT_EQ(checkouts_, (std::vector<CheckoutCall>{{kParamReflectionType, 75, 3, 30},
                                                   {kParamShadingType, 75, 3, 30}}));
  EXPECT_EQ(checkins_, 2);
}

TEST_F(ControlsHost, RefusedCheckoutsGiveSafeValuesAndAreNotCheckedIn) {
  LendSlider(kParamBubbleSpeed, Fixed(3));
  LendPopup(kParamReflectionType, kReflectionMetal);
  LendPopup(kParamShadingType, kShadingDarken);
  // The host still fills in the lent definitions while refusing. They differ from the expected
  // fallbacks, so a reader that used one would return 3, metal or darken and fail.
  checkout_refusal_ = -25;

  EXPECT_EQ(ParamAtTime(in_data_, kParamBubbleSpeed, 0, 1, 25), 0.0);
  EXPECT_EQ(FixedParamAtTime(in_data_, kParamBubbleSpeed, 0, 1, 25), 0);
  // Starts non-zero to show that a refused read overwrites it with 0.
  PF_Fixed raw = 123;
  EXPECT_EQ(RawParamAtTime(in_data_, kParamBubbleSpeed, 0, 1, 25, raw), -25);
  EXPECT_EQ(raw, 0);
  EXPECT_EQ(PopupAtFrameTime(in_data_, kParamReflectionType), kReflectionLiquid);
  EXPECT_EQ(PopupAtFrameTime(in_data_, kParamShadingType), kShadingFadeInwards);
  EXPECT_EQ(checkouts_.size(), 5u);
  EXPECT_EQ(checkins_, 0);
}

TEST_F(ControlsHost, ARefusedCheckinIsReportedOnlyByTheRawRead) {
  LendSlider(kParamWobbleFrequency, 163840);
  LendPopup(kParamShadingType, kShadingLighten);
  checkin_refusal_ = 9;

  EXPECT_EQ(ParamAtTime(in_data_, kParamWobbleFrequency, 5, 1, 25), 2.5);
  EXPECT_EQ(FixedParamAtTime(in_data_, kParamWobbleFrequency, 5, 1, 25), 163840);
  EXPECT_EQ(PopupAtFrameTime(in_data_, kParamShadingType), kShadingLighten);
  PF_Fixed raw = 0;
  EXPECT_EQ(RawParamAtTime(in_data_, kParamWobbleFrequency, 5, 1, 25, raw), 9);
  // The value was read before the check-in failed, so it is delivered along with the error.
  EXPECT_EQ(raw, 163840);
  EXPECT_EQ(checkins_, 4) << "each check-out is checked in exactly once";
}

// The time integration's two readers: from time 0 with the layer's frame duration through the
// reader that reports a refusal, at the frame time with the host's step through the one that
// reads a refusal as 0. Speed is read before frequency.
TEST_F(ControlsHost, TheIntegrationSamplesFromZeroWithTheLayersFrameDurationAndAtTheFrameTime) {
  // Differs from the host's time_step of 3, so the recorded calls show which of the two steps each
  // reader passed on.
  in_data_.local_time_step = 2;
  LendSlider(kParamBubbleSpeed, 98304);
  LendSlider(kParamWobbleFrequency, 16384);
  RawControls raw{};
  EXPECT_EQ(SampleIntegratedControls(in_data_, 40, raw), PF_Err_NONE);
  EXPECT_EQ(raw.speed, 98304);
  EXPECT_EQ(raw.frequency, 16384);
  const RawControls at_frame = IntegratedControlsAtFrameTime(in_data_);
  EXPECT_EQ(at_frame.speed, 98304);
  EXPECT_EQ(at_frame.frequency, 16384);
  EXPECT_EQ(checkouts_, (std::vector<CheckoutCall>{{kParamBubbleSpeed, 40, 2, 30},
                                                   {kParamWobbleFrequency, 40, 2, 30},
                                                   {kParamBubbleSpeed, 75, 3, 30},
                                                   {kParamWobbleFrequency, 75, 3, 30}}));
  EXPECT_EQ(checkins_, 4);
}

TEST_F(ControlsHost, ARefusalEndsTheSampleFromZeroAndReadsAsZeroAtTheFrameTime) {
  in_data_.local_time_step = 1;
  LendSlider(kParamBubbleSpeed, 98304);
  LendSlider(kParamWobbleFrequency, 16384);
  checkout_refusal_ = -25;
  RawControls raw{};
  EXPECT_EQ(SampleIntegratedControls(in_data_, 40, raw), -25);
  EXPECT_EQ(checkouts_.size(), 1u) << "frequency is not read after a refused speed";
  const RawControls at_frame = IntegratedControlsAtFrameTime(in_data_);
  EXPECT_EQ(at_frame.speed, 0);
  EXPECT_EQ(at_frame.frequency, 0);
  // One call from the refused sample and two from the frame-time reader, which goes on to
  // frequency although speed was refused.
  EXPECT_EQ(checkouts_.size(), 3u);

  // Now the check-out succeeds and the check-in fails: speed adds the fourth call, its code 9 is
  // returned, and frequency is not asked for.
  checkout_refusal_ = 0;
  checkin_refusal_ = 9;
  EXPECT_EQ(SampleIntegratedControls(in_data_, 40, raw), 9);
  EXPECT_EQ(checkouts_.size(), 4u) << "a refused check-in ends the sample too";
}

}  // namespace
}  // namespace spumora
