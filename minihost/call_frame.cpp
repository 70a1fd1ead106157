/*
 * Tracks which MainEntry call is in progress on each thread and admits callbacks against it. A
 * FrameScope installs the frame and its destructor puts the previous one back, so scopes must end
 * in reverse order on the thread that opened them. Callbacks enter through the two EnterCall
 * functions, which count on the frame's host, and then may ask for a planned fault.
 */
#include "minihost/call_frame.h"

#include <type_traits>

namespace minihost {
namespace {

// Trivially destructible, as every thread-local of the host must be (see
// sampling/area_table_cache.cpp).
thread_local CallFrame* current_frame = nullptr;
static_assert(std::is_trivially_destructible_v<decltype(current_frame)>);

void Count(CallFrame& frame, HostCall call) {
  frame.host.counts[size_t(call)].fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

CallFrame* CurrentFrame() { return current_frame; }

FrameScope::FrameScope(CallFrame& frame) : previous_(current_frame) { current_frame = &frame; }
FrameScope::~FrameScope() { current_frame = previous_; }

CallFrame* EnterCall(HostCall call, PF_ProgPtr effect_ref) {
  CallFrame* frame = current_frame;
  if (!frame) return nullptr;
  // Counted before the reference is checked, so a refused call still shows in the totals.
  Count(*frame, call);
  if (effect_ref != frame) {
    RecordMisuse(*frame, call, "an effect reference that is not the current call's");
    return nullptr;
  }
  return frame;
}

CallFrame* EnterCallWithoutReference(HostCall call) {
  CallFrame* frame = current_frame;
  if (frame) Count(*frame, call);
  return frame;
}

std::optional<FaultPlan> FiredFault(CallFrame& frame, HostCall call, const char* suite_name) {
  std::optional<FaultPlan> plan = frame.host.faults.Fire(call, suite_name);
  // A plan with no error code and nothing withheld would leave the answer as it was, so the caller
  // carries on normally.
  if (plan && plan->code == PF_Err_NONE && !plan->give_nothing) return std::nullopt;
  return plan;
}

void RecordMisuse(CallFrame& frame, HostCall call, const std::string& what) {
  frame.host.ledger.RecordMisuse(std::string(HostCallName(call)) + ": " + what);
}

}  // namespace minihost
