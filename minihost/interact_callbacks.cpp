// The interaction callbacks: registering controls, checking them out at a time and back in,
// and progress reports.
#include <cstring>

#include "minihost/call_frame.h"
#include "minihost/callback_guard.h"
#include "minihost/callback_tables.h"
#include "minihost/param_table.h"
#include "minihost/world.h"

namespace minihost {
namespace {

// Answers calls without a frame, misuse and unmatched check-ins; codes from a fired fault or a
// job's own hooks go back unchanged instead.
constexpr PF_Err kRefused = PF_Err_BAD_CALLBACK_PARAM;

// The fault check comes before the table is touched, so a fired fault registers nothing and the
// next definition still lands on the same index.
PF_Err AddParam(PF_ProgPtr effect_ref, int32_t index, PF_ParamDef* def) noexcept {
  return GuardCallback([&]() -> PF_Err {
    CallFrame* frame = EnterCall(HostCall::kAddParam, effect_ref);
    if (!frame) return kRefused;
    if (auto fault = FiredFault(*frame, HostCall::kAddParam)) return fault->code;
    if (!frame->registering) {
      RecordMisuse(*frame, HostCall::kAddParam, "called outside parameter set-up");
      return kRefused;
    }
    // The table answers in text, empty for accepted. Index 3, for example, is recorded as "refused
    // index 3 (only -1, append, is accepted)".
    const std::string refusal = frame->registering->Add(index, def);
    if (!refusal.empty()) {
      RecordMisuse(*frame, HostCall::kAddParam, "refused " + refusal);
      return kRefused;
    }
    return PF_Err_NONE;
  });
}

// Zeroes the whole record first, union included, so a frame without a job or input yields a layer
// whose fields are all zero.
PF_ParamDef LayerDefinition(const CallFrame& frame) {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  def.param_type = PF_Param_LAYER;
  if (frame.job && frame.job->input) def.u.ld = frame.job->input->pf();
  return def;
}

// The unnamed argument is ignored: what_time and time_scale alone pick a control's value. Index 0
// is the layer, which the table does not hold, and it ignores the time as well.
PF_Err CheckoutParam(PF_ProgPtr effect_ref, int32_t index, int32_t what_time, int32_t,
                     uint32_t time_scale, PF_ParamDef* param) noexcept {
  return GuardCallback([&]() -> PF_Err {
    CallFrame* frame = EnterCall(HostCall::kCheckoutParam, effect_ref);
    if (!frame) return kRefused;
    if (auto fault = FiredFault(*frame, HostCall::kCheckoutParam)) return fault->code;
    // Runs before param is checked or written, so a code other than PF_Err_NONE ends the checkout
    // with the definition untouched and nothing in the ledger.
    if (const RenderJob* job = frame->job; job && job->on_read && *job->on_read) {
      if (const PF_Err stop = (*job->on_read)(); stop != PF_Err_NONE) return stop;
    }
    if (!param) {
      RecordMisuse(*frame, HostCall::kCheckoutParam, "no definition to fill");
      return kRefused;
    }
    if (index == 0) {
      *param = LayerDefinition(*frame);
    } else if (frame->params && frame->params->Has(index)) {
      // The effect may ask in a time scale other than the frame's: time 1 at scale 2, with a frame
      // scale of 24 and a step of 1, is layer frame 12.
      const double layer_frame =
          LayerFrameOf(what_time, time_scale, frame->time_scale, frame->local_time_step);
      *param = frame->params->AtFrame(index, layer_frame);
    } else {
      RecordMisuse(*frame, HostCall::kCheckoutParam,
                   "index " + std::to_string(index) + " is not a registered control");
      return kRefused;
    }
    // Entered last, so a failed checkout leaves nothing to check in. The entry goes by the address
    // of param, which CheckinParam must be given again.
    frame->host.ledger.ParamCheckedOut(param, index);
    return PF_Err_NONE;
  });
}

// A refused check-in still takes the definition back: the effect has nothing else to do with it.
PF_Err CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param) noexcept {
  return GuardCallback([&]() -> PF_Err {
    CallFrame* frame = EnterCall(HostCall::kCheckinParam, effect_ref);
    if (!frame) return kRefused;
    // Must come before the fault check, or a fired fault would leave the definition listed as
    // checked out.
    const bool held = frame->host.ledger.ParamCheckedIn(param);
    if (auto fault = FiredFault(*frame, HostCall::kCheckinParam)) return fault->code;
    return held ? PF_Err_NONE : kRefused;
  });
}

PF_Err Progress(PF_ProgPtr effect_ref, int32_t count, int32_t total) noexcept {
  return GuardCallback([&]() -> PF_Err {
    CallFrame* frame = EnterCall(HostCall::kProgress, effect_ref);
    if (!frame) return kRefused;
    RenderJob* job = frame->job;
    // Noted before the fault check, so a call answered with a fault still appears in the job's
    // list.
    if (job && job->progress_calls) job->progress_calls->emplace_back(count, total);
    if (auto fault = FiredFault(*frame, HostCall::kProgress)) return fault->code;
    if (job && job->on_progress && *job->on_progress) return (*job->on_progress)(count, total);
    return PF_Err_NONE;
  });
}

}  // namespace

// The empty braces leave any entry not assigned here null.
PF_InteractCallbacks InteractCallbacks() {
  PF_InteractCallbacks callbacks{};
  callbacks.checkout_param = CheckoutParam;
  callbacks.checkin_param = CheckinParam;
  callbacks.add_param = AddParam;
  callbacks.progress = Progress;
  return callbacks;
}

}  // namespace minihost
