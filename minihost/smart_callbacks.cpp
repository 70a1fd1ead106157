// The smart-render checkouts. The host has one layer, the input world of the render: its
// maximum rectangle is that world's extent in output pixels, and it can be checked out at any
// time, always giving the same pixels.

#include "host/pf_rect.h"
#include "minihost/call_frame.h"
#include "minihost/callback_guard.h"
#include "minihost/callback_tables.h"
#include "minihost/world.h"

namespace minihost {
namespace {

// The one code for all misuse in these callbacks. Fired faults return their own code instead, so a
// caller can tell the two apart only where the codes differ.
constexpr PF_Err kRefused = PF_Err_BAD_CALLBACK_PARAM;

// A frame returned from here has a job with an input world, so the callbacks use frame->job->input
// unchecked. The output is not tested, because pre-render has none yet.
CallFrame* EnterRenderCall(HostCall call, PF_ProgPtr effect_ref) {
  CallFrame* frame = EnterCall(call, effect_ref);
  if (frame && (!frame->job || !frame->job->input)) {
    RecordMisuse(*frame, call, "called outside a smart render");
    return nullptr;
  }
  return frame;
}

PF_Err CheckoutLayer(PF_ProgPtr effect_ref, int32_t index, int32_t checkout_id,
                     const PF_RenderRequest* request, int32_t, int32_t, uint32_t,
                     PF_CheckoutResult* result) noexcept {
  // push_back below can throw, and an exception leaving a noexcept function ends the process, so
  // the whole body runs inside the guard.
  return GuardCallback([&]() -> PF_Err {
    CallFrame* frame = EnterRenderCall(HostCall::kCheckoutLayer, effect_ref);
    if (!frame) return kRefused;
    // Tested before the arguments, so a fired fault wins over a bad index and grants no id.
    if (auto fault = FiredFault(*frame, HostCall::kCheckoutLayer)) return fault->code;
    if (index != 0 || !request || !result) {
      RecordMisuse(*frame, HostCall::kCheckoutLayer, "not layer 0, or no request or result");
      return kRefused;
    }
    const PF_Rect extent = pf::ExtentOf(frame->job->input->pf());
    result->max_result_rect = extent;
    // With an extent covering columns 0 to 100, a request for columns 80 to 120 yields 80 to 100.
    result->result_rect = pf::Intersect(request->rect, extent);
    // Comes after every refusal, since CheckoutLayerPixels hands out pixels just for ids in this
    // list. A repeated id is simply appended again.
    frame->job->layer_checkouts.push_back(checkout_id);
    return PF_Err_NONE;
  });
}

PF_Err CheckoutLayerPixels(PF_ProgPtr effect_ref, int32_t checkout_id,
                           PF_EffectWorld** pixels) noexcept {
  return GuardCallback([&]() -> PF_Err {
    CallFrame* frame = EnterRenderCall(HostCall::kCheckoutLayerPixels, effect_ref);
    if (!frame) return kRefused;
    // Has to precede the fault test: the pointer is cleared in between, so a fault or an ungranted
    // id leaves the caller with null, not a stale world.
    if (!pixels) {
      RecordMisuse(*frame, HostCall::kCheckoutLayerPixels, "no place for the world");
      return kRefused;
    }
    *pixels = nullptr;
    if (auto fault = FiredFault(*frame, HostCall::kCheckoutLayerPixels)) return fault->code;
    const std::vector<int32_t>& granted = frame->job->layer_checkouts;
    if (std::find(granted.begin(), granted.end(), checkout_id) == granted.end()) {
      RecordMisuse(*frame, HostCall::kCheckoutLayerPixels,
                   "checkout id " + std::to_string(checkout_id) + " was not granted in pre-render");
      return kRefused;
    }
    // The effect only reads its input; the record is the host's own, which the samplers
    // recognise.
    *pixels = const_cast<PF_EffectWorld*>(&frame->job->input->pf());
    return PF_Err_NONE;
  });
}

// The id is ignored and the grant stays in layer_checkouts, so the same id can be checked out
// again afterwards.
PF_Err CheckinLayerPixels(PF_ProgPtr effect_ref, int32_t) noexcept {
  return GuardCallback([&]() -> PF_Err {
    CallFrame* frame = EnterRenderCall(HostCall::kCheckinLayerPixels, effect_ref);
    if (!frame) return kRefused;
    if (auto fault = FiredFault(*frame, HostCall::kCheckinLayerPixels)) return fault->code;
    return PF_Err_NONE;
  });
}

PF_Err CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output) noexcept {
  return GuardCallback([&]() -> PF_Err {
    CallFrame* frame = EnterRenderCall(HostCall::kCheckoutOutput, effect_ref);
    if (!frame) return kRefused;
    if (!output) {
      RecordMisuse(*frame, HostCall::kCheckoutOutput, "no place for the world");
      return kRefused;
    }
    *output = nullptr;
    if (auto fault = FiredFault(*frame, HostCall::kCheckoutOutput)) return fault->code;
    // EnterRenderCall lets pre-render through, so the missing output is caught here, before it is
    // dereferenced.
    if (!frame->job->output) {
      RecordMisuse(*frame, HostCall::kCheckoutOutput, "called in pre-render");
      return kRefused;
    }
    *output = &frame->job->output->EffectOutput();
    return PF_Err_NONE;
  });
}

}  // namespace

PF_PreRenderCallbacks PreRenderCallbacks() {
  PF_PreRenderCallbacks callbacks{};
  callbacks.checkout_layer = CheckoutLayer;
  return callbacks;
}

// The tables hold plain function pointers and no state; each call finds its frame through
// effect_ref.
PF_SmartRenderCallbacks SmartRenderCallbacks() {
  PF_SmartRenderCallbacks callbacks{};
  callbacks.checkout_layer_pixels = CheckoutLayerPixels;
  callbacks.checkin_layer_pixels = CheckinLayerPixels;
  callbacks.checkout_output = CheckoutOutput;
  return callbacks;
}

}  // namespace minihost
