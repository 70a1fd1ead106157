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

// One command's arguments, as MainEntry received them.
struct Call {
  PF_InData& in;
  PF_OutData& out;
  PF_ParamDef** params;
  PF_EffectWorld* output;
  void* extra;
};

using Handler = PF_Err (*)(const Call&);

// The one list of the commands the effect answers. Any other command has no handler and is
// answered with PF_Err_NONE before a record is touched.
Handler HandlerOf(PF_Cmd command) {
  switch (command) {
    case PF_Cmd_ABOUT:
      return [](const Call& c) { return About(c.in, c.out); };
    case PF_Cmd_GLOBAL_SETUP:
      return [](const Call& c) { return GlobalSetup(c.in, c.out); };
    case PF_Cmd_PARAMS_SETUP:
      return [](const Call& c) { return ParamsSetup(c.in, c.out); };
    case PF_Cmd_SEQUENCE_SETUP:
      return [](const Call& c) { return SequenceSetup(c.in, c.out); };
    case PF_Cmd_SEQUENCE_RESETUP:
      return [](const Call& c) { return SequenceResetup(c.in, c.out); };
    case PF_Cmd_SEQUENCE_SETDOWN:
      return [](const Call& c) { return SequenceSetdown(c.in, c.out); };
    case PF_Cmd_RENDER:
      return [](const Call& c) {
        RenderContext context(c.in, c.out, c.output);
        return LegacyRender(context, c.params, c.output);
      };
    case PF_Cmd_SMART_PRE_RENDER:
      return [](const Call& c) {
        RenderContext context(c.in, c.out, nullptr);
        return SmartPreRender(context, *static_cast<PF_PreRenderExtra*>(c.extra));
      };
    case PF_Cmd_SMART_RENDER:
      return [](const Call& c) {
        RenderContext context(c.in, c.out, nullptr);
        return SmartRender(context, *static_cast<PF_SmartRenderExtra*>(c.extra));
      };
    default:
      return nullptr;
  }
}

}  // namespace
}  // namespace spumora

extern "C" SPUMORA_EXPORT PF_Err MainEntry(PF_Cmd command, PF_InData* in_data, PF_OutData* out_data,
                                           PF_ParamDef* params[], PF_EffectWorld* output,
                                           void* extra) {
  const spumora::Handler handler = spumora::HandlerOf(command);
  if (!handler) return PF_Err_NONE;
  return spumora::GuardHostCall([&] {
    return handler(spumora::Call{*in_data, *out_data, params, output, extra});
  });
}
