// An effect module that sets up like any other and answers every render with an error and a
// message, so the renderer's handling of a failing effect can be seen from the command line.
#include <cstring>

#include "host/pf_interface.h"

namespace {

constexpr PF_Err kFailure = 1234;
constexpr const char* kMessage = "the test effect refuses to render";

bool IsRender(PF_Cmd command) {
  return command == PF_Cmd_RENDER || command == PF_Cmd_SMART_PRE_RENDER ||
         command == PF_Cmd_SMART_RENDER;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) PF_Err MainEntry(PF_Cmd command, PF_InData*,
                                                                   PF_OutData* out_data,
                                                                   PF_ParamDef*[], PF_EffectWorld*,
                                                                   void*) {
  if (command == PF_Cmd_PARAMS_SETUP && out_data) out_data->num_params = 1;
  if (!IsRender(command)) return PF_Err_NONE;
  if (out_data) std::strncpy(out_data->return_msg, kMessage, PF_MAX_EFFECT_MSG_LEN);
  return kFailure;
}
