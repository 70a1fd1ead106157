/*
 * Connects the host's render calls to the bubble renderer. On the smart path, SmartPreRender
 * checks the layer out and declares the result rectangles, and SmartRender collects the pixels
 * under the same checkout id; LegacyRender is handed its worlds directly. Both render paths store
 * the input and output worlds in the context before the depth dispatch, which picks the pixel type
 * from the output's format.
 */
#include "render/render_frame.h"

#include "host/pf_rect.h"
#include "simulation/render_bubbles.h"

namespace spumora {

namespace {

constexpr int32_t kLayerParam = 0;
constexpr int32_t kMaxRectCheckoutId = 9999;  // only learns the layer's maximum rectangle
constexpr int32_t kRenderCheckoutId = 0;      // the checkout the render uses

// Needs context.output set first, as the format is read from it. A format left at INVALID falls to
// the default case and returns an error before any pixel is drawn.
PF_Err DispatchOnDepth(RenderContext& context) {
  switch (ResolvePixelFormat(context)) {
    case PF_PixelFormat_ARGB128:
      return RenderBubbles<PF_PixelFloat>(context);
    case PF_PixelFormat_ARGB64:
      return RenderBubbles<PF_Pixel16>(context);
    case PF_PixelFormat_ARGB32:
      return RenderBubbles<PF_Pixel>(context);
    default:
      return PF_Err_BAD_CALLBACK_PARAM;
  }
}

bool HasPixels(const PF_EffectWorld& world) { return world.width > 0 && world.height > 0; }

}  // namespace

void ClipRectToRequest(const PF_Rect& request, PF_Rect& rect) {
  rect = pf::IsEmpty(request) ? request : pf::ClampEdgesInto(rect, request);
}

PF_Err SmartPreRender(RenderContext& context, PF_PreRenderExtra& extra) {
  const PF_InData& in = context.in_data;
  PF_RenderRequest request = extra.input->output_request;
  request.rect = PF_Rect{0, 0, 1, 1};
  request.field = PF_Field_FRAME;
  request.preserve_rgb_of_zero_alpha = false;

  PF_CheckoutResult probe{};
  PF_Err err = extra.cb->checkout_layer(in.effect_ref, kLayerParam, kMaxRectCheckoutId, &request,
                                        in.current_time, in.time_step, in.time_scale, &probe);
  if (err != PF_Err_NONE) return err;

  // The render asks for the whole layer, not just the requested output: the lens offsets and
  // mirrors its sample positions, so a pixel may read input far from its own place.
  request.rect = probe.max_result_rect;
  PF_CheckoutResult render_checkout{};
  err = extra.cb->checkout_layer(in.effect_ref, kLayerParam, kRenderCheckoutId, &request,
                                 in.current_time, in.time_step, in.time_scale, &render_checkout);
  if (err != PF_Err_NONE) return err;

  PF_PreRenderOutput& out = *extra.output;
  out.result_rect = probe.max_result_rect;
  out.max_result_rect = probe.max_result_rect;
  // Clips to the host's own request; the local copy's rectangle now holds the full layer.
  ClipRectToRequest(extra.input->output_request.rect, out.result_rect);
  return PF_Err_NONE;
}

PF_Err SmartRender(RenderContext& context, PF_SmartRenderExtra& extra) {
  const PF_InData& in = context.in_data;
  PF_EffectWorld* input = nullptr;
  PF_Err err = extra.cb->checkout_layer_pixels(in.effect_ref, kRenderCheckoutId, &input);
  if (err != PF_Err_NONE) return err;
  PF_EffectWorld* output = nullptr;
  err = extra.cb->checkout_output(in.effect_ref, &output);
  if (err != PF_Err_NONE) return err;
  if (!input || !output) return PF_Err_NONE;

  context.input = input;
  context.output = output;
  // Tested before the pixel check, so an empty request clears the output even when the input has
  // no pixels. The null colour and rectangle mean transparent black over the whole world.
  if (pf::IsEmpty(extra.input->output_request.rect)) {
    return in.utils->fill(in.effect_ref, nullptr, nullptr, output);
  }
  if (!HasPixels(*input) || !HasPixels(*output)) return PF_Err_NONE;
  return DispatchOnDepth(context);
}

PF_Err LegacyRender(RenderContext& context, PF_ParamDef* params[], PF_EffectWorld* output) {
  context.input = &params[kLayerParam]->u.ld;
  context.output = output;
  // A layer without pixels has no extent to place bubbles in; the frame arithmetic would divide
  // by zero, so such a frame is left as it is, as the smart path does.
  if (!HasPixels(*context.input)) return PF_Err_NONE;
  return DispatchOnDepth(context);
}

PF_PixelFormat ResolvePixelFormat(RenderContext& context) {
  // A format found earlier is reused. INVALID doubles as "not yet known", so a failed query is
  // repeated on the next call.
  if (context.pixel_format != PF_PixelFormat_INVALID || !context.output) {
    return context.pixel_format;
  }
  PF_PixelFormat format = PF_PixelFormat_INVALID;
  const SuiteLoan<PF_WorldSuite2> world_suite = context.suites.Borrow<PF_WorldSuite2>();
  if (const PF_WorldSuite2* suite = world_suite.get()) {
    // The query's own result is not consulted: a format it leaves unset is refused by the
    // depth dispatch.
    suite->PF_GetPixelFormat(context.output, &format);
  } else {
    // Without the suite only the deep flag is consulted, so this branch yields 16 or 8 bits, never
    // float.
    format = (context.output->world_flags & PF_WorldFlag_DEEP) ? PF_PixelFormat_ARGB64
                                                               : PF_PixelFormat_ARGB32;
  }
  context.pixel_format = format;
  return format;
}

}  // namespace spumora
