// The render call frame: rectangle negotiation, the checkouts of the two worlds, the output's
// pixel format, and the one place that dispatches on pixel depth.
#pragma once

#include "host/render_context.h"

namespace spumora {

PF_Err SmartPreRender(RenderContext& context, PF_PreRenderExtra& extra);
PF_Err SmartRender(RenderContext& context, PF_SmartRenderExtra& extra);
PF_Err LegacyRender(RenderContext& context, PF_ParamDef* params[], PF_EffectWorld* output);

PF_PixelFormat ResolvePixelFormat(RenderContext& context);
void ClipRectToRequest(const PF_Rect& request, PF_Rect& rect);

}  // namespace spumora
