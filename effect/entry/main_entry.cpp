// The module's single export. Every command is routed here to its handler; failures raised
// inside a handler become host result codes at this one boundary and never cross it.
#include "cache/sequence_cache.h"
#include "entry/about.h"
#include "entry/export.h"
#include "entry/guard.h"
#include "host/render_context.h"
#include "params/params.h"
#include "render/render_frame.h"

namespace spumora {
namespace {

bool IsHandled(PF_Cmd command) {
  switch (command) {
    case PF_Cmd_ABOUT:
    case PF_Cmd_GLOBAL_SETUP:
    case PF_Cmd_PARAMS_SETUP:
    case PF_Cmd_SEQUENCE_SETUP:
    case PF_Cmd_SEQUENCE_RESETUP:
    case PF_Cmd_SEQUENCE_SETDOWN:
    case PF_Cmd_RENDER:
    case PF_Cmd_SMART_PRE_RENDER:
    case PF_Cmd_SMART_RENDER:
      return true;
    default:
      return false;
  }
}

PF_Err Dispatch(PF_Cmd command, PF_InData& in, PF_OutData& out, PF_ParamDef* params[],
                PF_EffectWorld* output, void* extra) {
  switch (command) {
    case PF_Cmd_ABOUT:
      return About(in, out);
    case PF_Cmd_GLOBAL_SETUP:
      return GlobalSetup(in, out);
    case PF_Cmd_PARAMS_SETUP:
      return ParamsSetup(in, out);
    case PF_Cmd_SEQUENCE_SETUP:
      return SequenceSetup(in, out);
    case PF_Cmd_SEQUENCE_RESETUP:
      return SequenceResetup(in, out);
    case PF_Cmd_SEQUENCE_SETDOWN:
      return SequenceSetdown(in, out);
    case PF_Cmd_RENDER: {
      RenderContext context(in, out, output);
      return LegacyRender(context, params, output);
    }
    case PF_Cmd_SMART_PRE_RENDER: {
      RenderContext context(in, out, nullptr);
      return SmartPreRender(context, *static_cast<PF_PreRenderExtra*>(extra));
    }
    case PF_Cmd_SMART_RENDER: {
      RenderContext context(in, out, nullptr);
      return SmartRender(context, *static_cast<PF_SmartRenderExtra*>(extra));
    }
  }
  return PF_Err_NONE;
}

}  // namespace
}  // namespace spumora

extern "C" SPUMORA_EXPORT PF_Err MainEntry(PF_Cmd command, PF_InData* in_data, PF_OutData* out_data,
                                           PF_ParamDef* params[], PF_EffectWorld* output,
                                           void* extra) {
  if (!spumora::IsHandled(command)) return PF_Err_NONE;
  return spumora::GuardHostCall(
      [&] { return spumora::Dispatch(command, *in_data, *out_data, params, output, extra); });
}
