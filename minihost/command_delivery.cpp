/*
 * Fills in the host's side of in_data, makes the frame current and returns what the module's entry
 * point answers.
 */
#include "minihost/command_delivery.h"

#include "minihost/callback_tables.h"

namespace minihost {

PF_Err Deliver(CallFrame& frame, PF_Cmd command, PF_InData& in_data, PF_OutData& out_data,
               PF_ParamDef* params[], PF_EffectWorld* output, void* extra) {
  in_data.inter = InteractCallbacks();
  in_data.utils = &UtilCallbacks();
  in_data.pica_basicP = &BasicSuite();
  in_data.effect_ref = &frame;
  frame.time_scale = in_data.time_scale;
  frame.local_time_step = in_data.local_time_step;
  // Lives until the entry point has returned, so callbacks made during it find this frame and
  // match effect_ref against it.
  FrameScope scope(frame);
  return frame.host.module.main_entry()(command, &in_data, &out_data, params, output, extra);
}

}  // namespace minihost
