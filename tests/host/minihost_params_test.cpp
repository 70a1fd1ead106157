// Controls as an instance keeps them: registered in parameter set-up, keyframed by the test,
// and checked out by the effect at host times that the host turns into layer frames with the
// render's own frame duration.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "minihost/host.h"

namespace {

using minihost::Depth;
using minihost::EffectModule;
using minihost::Host;
using minihost::Instance;
using minihost::ParamValue;
using minihost::RenderOutput;
using minihost::RenderSettings;
using minihost::World;

PF_Err RegisterControls(PF_InData* in, PF_OutData* out) {
  PF_ParamDef slider;
  std::memset(&slider, 0, sizeof slider);
  slider.param_type = PF_Param_FIX_SLIDER;
  slider.id = 1;
  std::strcpy(slider.name, "Speed");
  slider.u.fd.valid_min = -100 * 65536;
  slider.u.fd.valid_max = 100 * 65536;
  slider.u.fd.value = slider.u.fd.default_value = 163840;  // 2.5
  if (PF_Err err = in->inter.add_param(in->effect_ref, -1, &slider)) return err;

  PF_ParamDef popup;
  std::memset(&popup, 0, sizeof popup);
  popup.param_type = PF_Param_POPUP;
  popup.id = 2;
  std::strcpy(popup.name, "Mode");
  popup.u.pd.names = "A|B|C";
  popup.u.pd.num_choices = 3;
  popup.u.pd.value = popup.u.pd.default_value = 2;
  if (PF_Err err = in->inter.add_param(in->effect_ref, -1, &popup)) return err;
  out->num_params = 3;
  return PF_Err_NONE;
}

// Reports, at the frame time, the checked-out slider and pop-up values and the slider value the
// plain render command passed in params[].
PF_Err ReportControls(PF_InData* in, PF_OutData* out, PF_ParamDef* params[]) {
  PF_ParamDef slider, popup;
  in->inter.checkout_param(in->effect_ref, 1, in->current_time, in->time_step, in->time_scale,
                           &slider);
  in->inter.checkout_param(in->effect_ref, 2, in->current_time, in->time_step, in->time_scale,
                           &popup);
  std::snprintf(out->return_msg, sizeof out->return_msg, "%d %d %d", slider.u.fd.value,
                popup.u.pd.value, params[1]->u.fd.value);
  in->inter.checkin_param(in->effect_ref, &popup);
  in->inter.checkin_param(in->effect_ref, &slider);
  return PF_Err_NONE;
}

PF_Err ControlsEffect(PF_Cmd command, PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                      PF_EffectWorld*, void*) {
  if (command == PF_Cmd_PARAMS_SETUP) return RegisterControls(in, out);
  if (command == PF_Cmd_RENDER) return ReportControls(in, out, params);
  return PF_Err_NONE;
}

class InstanceControls : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(host_.Outstanding(), std::vector<std::string>{});
    EXPECT_EQ(host_.Misuse(), std::vector<std::string>{});
  }

  std::string ReportAt(int32_t time, int32_t frame_duration) {
    RenderSettings settings;
    settings.legacy = true;
    settings.current_time = time;
    settings.time_scale = 25;
    settings.local_time_step = frame_duration;
    RenderOutput out;
    instance_.Render(layer_, settings, out);
    EXPECT_EQ(out.result, PF_Err_NONE);
    return out.message;
  }

  std::unique_ptr<EffectModule> module_ = EffectModule::FromEntry(ControlsEffect, {});
  Host host_{*module_};
  Instance instance_{host_};
  World layer_{Depth::k8, 4, 4};
};

TEST_F(InstanceControls, RegistersWhatTheEffectAddsWithItsDefaults) {
  EXPECT_EQ(instance_.params_setup_result(), PF_Err_NONE);
  EXPECT_EQ(instance_.num_params(), 3);
  ASSERT_EQ(instance_.registered().size(), 2u);
  EXPECT_STREQ(instance_.registered()[0].name, "Speed");
  EXPECT_STREQ(instance_.registered()[1].u.pd.names, "A|B|C");
  EXPECT_EQ(ReportAt(0, 1), "163840 2 163840");
}

TEST_F(InstanceControls, ReadKeyframesAtTheLayerFrameOfTheRendersFrameDuration) {
  instance_.SetParam(1, ParamValue{{{0, 0.0}, {10, 100.0}}});
  instance_.SetParam(2, ParamValue{{{0, 1}, {10, 3}}});
  struct Case {
    int32_t time, frame_duration;
    const char* report;
  };
  const Case cases[] = {
      {10, 2, "3276800 2 3276800"},  // frame 5: 50, and 2 of the pop-up
      {10, 1, "6553600 3 6553600"},  // the same time is frame 10 when frames last one unit
      {5, 2, "1638400 2 1638400"},   // frame 2.5: 25, the pop-up's 1.5 rounds up
      {11, 2, "3604480 2 3604480"},  // frame 5.5: 55
      {-4, 2, "0 1 0"},              // before the first key
      {60, 2, "6553600 3 6553600"},  // beyond the last key
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReportAt(c.time, c.frame_duration), c.report)
        << "time " << c.time << ", frames of " << c.frame_duration;
  }
}

}  // namespace
