// The controls as the stand-in host receives them from the built module, and what a refusing host
// sees: the registration stopping at its refusal, and renders whose check-outs are all refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "minihost/host.h"
#include "tests/host/render_support.h"

namespace {

using minihost::FaultPlan;
using minihost::HostCall;

using ControlsThroughTheModule = render_test::RenderTest;

using spumora_test::controls::ExpectedControl;
using spumora_test::controls::Fixed;
using spumora_test::controls::kExpectedControls;

void ExpectNothingElseSet(const PF_ParamDef& def) {
  EXPECT_EQ(def.flags, 0);
  EXPECT_EQ(def.ui_flags, 0);
}

TEST_F(ControlsThroughTheModule, RegistersTheSevenControlsAfterTheLayer) {
  minihost::Instance instance(host_);
  ASSERT_EQ(instance.params_setup_result(), PF_Err_NONE);
  // num_params counts the layer as well, while registered() holds only the controls the effect
  // added.
  EXPECT_EQ(instance.num_params(), spumora_test::controls::kParamCount);
  const std::vector<PF_ParamDef>& defs = instance.registered();
  ASSERT_EQ(defs.size(), kExpectedControls.size());

  for (const ExpectedControl& row : kExpectedControls) {
    // The layer is parameter 0 and is not in defs, so the control with index 1 is defs[0]. The
    // size check above keeps this lookup in range.
    const PF_ParamDef& def = defs[size_t(row.index - 1)];
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(def.name, row.name);
    EXPECT_EQ(def.param_type, row.type);
    EXPECT_EQ(def.id, row.index);
    if (row.slider()) {
      EXPECT_EQ(def.u.fd.valid_min, Fixed(row.valid_min));
      EXPECT_EQ(def.u.fd.valid_max, Fixed(row.valid_max));
      EXPECT_EQ(def.u.fd.slider_min, Fixed(row.slider_min));
      EXPECT_EQ(def.u.fd.slider_max, Fixed(row.slider_max));
      EXPECT_EQ(def.u.fd.value, Fixed(row.value));
      // The starting value and the default must both equal the row's value, so a new instance and
      // a reset control agree.
      EXPECT_EQ(def.u.fd.default_value, Fixed(row.value));
      EXPECT_EQ(def.u.fd.precision, row.decimals);
      EXPECT_EQ(def.u.fd.display_flags, 0);
    } else {
      EXPECT_EQ(def.u.pd.num_choices, row.num_choices);
      EXPECT_EQ(def.u.pd.value, row.value);
      EXPECT_EQ(def.u.pd.default_value, row.value);
      ASSERT_NE(def.u.pd.names, nullptr);
      EXPECT_STREQ(def.u.pd.names, row.choices);
    }
    ExpectNothingElseSet(def);
  }
}

TEST_F(ControlsThroughTheModule, ARefusedThirdRegistrationIsReturnedAndEndsTheSetUp) {
  constexpr PF_Err kRefusal = -1703;
  // Must be in place before the instance is constructed, because the constructor runs the
  // parameter set-up.
  host_.AddFault(FaultPlan{HostCall::kAddParam, 3, kRefusal});
  {
    minihost::Instance instance(host_);
    EXPECT_EQ(instance.params_setup_result(), kRefusal);
    ASSERT_EQ(instance.registered().size(), 2u);
    EXPECT_STREQ(instance.registered()[1].name, "Bubble Speed");
  }
  // Two accepted calls and the refused one make 3; a fourth would mean the set-up carried on.
  EXPECT_EQ(host_.Counts()[HostCall::kAddParam], 3) << "nothing registered after the refusal";

  // The raw command shows that num_params is left as the host set it.
  host_.ClearFaults();
  // The host has already seen three add_param calls, so the plan is cleared and added anew to
  // start its count again; the third call of the next set-up is then the one refused.
  host_.AddFault(FaultPlan{HostCall::kAddParam, 3, kRefusal});
  PF_InData in_data{};
  PF_OutData out_data{};
  // Starts at 1 so that the check below can tell an untouched count from one the effect wrote.
  out_data.num_params = 1;
  EXPECT_EQ(host_.Send(PF_Cmd_PARAMS_SETUP, in_data, out_data), kRefusal);
  EXPECT_EQ(out_data.num_params, 1);
}

TEST_F(ControlsThroughTheModule, RendersWithEveryCheckoutRefusedStayClearAndCheckNothingIn) {
  minihost::Instance instance(host_);
  ASSERT_EQ(instance.params_setup_result(), PF_Err_NONE);
  // Number 0 refuses every check-out. The plan is added after set-up.
  host_.AddFault(FaultPlan{HostCall::kCheckoutParam, 0, -9});
  const minihost::World input = render_test::TestLayer(minihost::Depth::k8, 32, 24);

  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "plain render" : "smart render");
    minihost::RenderSettings settings;
    settings.current_time = 10;
    settings.legacy = legacy;
    minihost::RenderOutput out;
    out.world = minihost::World(minihost::Depth::k8, input.width(), input.height());
    // The world already has the layer's size and depth and is filled with a pattern, so a clear
    // result shows that the render itself cleared it.
    render_test::Scribble(out.world);
    instance.Render(input, settings, out);
    // Every slider reads as 0, so there are no bubbles: a cleared frame and no error.
    EXPECT_EQ(out.result, PF_Err_NONE);
    EXPECT_TRUE(render_test::IsClear(out.world));
  }
  // Shows that check-outs were really attempted, without which the test would prove nothing about
  // refusals.
  EXPECT_GT(host_.Counts()[HostCall::kCheckoutParam], 0);
  // A refused check-out holds nothing, so checking its definition in would be misuse.
  EXPECT_EQ(host_.Counts()[HostCall::kCheckinParam], 0);
}

}  // namespace
