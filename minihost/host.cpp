// The host of one module: global set-up, the about text, raw commands, and the counts, faults
// and balance of everything its callbacks lend.
#include "minihost/host.h"

#include <cstring>
#include <stdexcept>

#include "minihost/command_delivery.h"
#include "minihost/host_state.h"
#include "minihost/param_table.h"

namespace minihost {

// Commands reach the module through Deliver, each with a CallFrame that refers to the one State
// this host owns, and the counts, ledger and handles in that State are what the query methods read
// afterwards. About runs global set-up first, but Send does not, so a raw command arrives in
// whatever order the caller chooses. The module is kept by reference and must outlive the host.
Host::Host(const EffectModule& module) : module_(module), state_(std::make_unique<State>(module)) {}

Host::~Host() = default;

// The mutex stays locked during delivery, so a second thread waits and then gets the stored
// result; nothing run by this command may call GlobalSetup on the same thread. A failed result is
// stored too and is not retried.
const GlobalSetupResult& Host::GlobalSetup() {
  std::lock_guard lock(state_->global_mutex);
  if (!state_->global) {
    PF_InData in{};
    PF_OutData out{};
    CallFrame frame{*state_};
    GlobalSetupResult result;
    result.result = Deliver(frame, PF_Cmd_GLOBAL_SETUP, in, out);
    result.my_version = out.my_version;
    result.out_flags = out.out_flags;
    result.out_flags2 = out.out_flags2;
    // Compared as unsigned words, so an out_flags of -1 equals 0xFFFFFFFF.
    result.flags_match_pipl = uint32_t(out.out_flags) == module_.pipl().out_flags &&
                              uint32_t(out.out_flags2) == module_.pipl().out_flags2;
    state_->global = result;
  }
  return *state_->global;
}

std::string Host::About(PF_Err* result, const std::string& host_message) {
  GlobalSetup();
  PF_InData in{};
  PF_OutData out{};
  // A message of PF_MAX_EFFECT_MSG_LEN characters or more is cut without a terminator; the zeroed
  // record supplies it.
  std::strncpy(out.return_msg, host_message.c_str(), PF_MAX_EFFECT_MSG_LEN);
  CallFrame frame{*state_};
  const PF_Err err = Deliver(frame, PF_Cmd_ABOUT, in, out);
  if (result) *result = err;
  // The effect may have overwritten that last byte, so the text is ended again before it is read
  // as a C string.
  out.return_msg[PF_MAX_EFFECT_MSG_LEN] = '\0';
  return out.return_msg;
}

PF_Err Host::Send(PF_Cmd command, PF_InData& in_data, PF_OutData& out_data, PF_ParamDef* params[],
                  PF_EffectWorld* output, void* extra) {
  ParamTable scratch;
  CallFrame frame{*state_};
  frame.params = &scratch;
  frame.registering = &scratch;
  return Deliver(frame, command, in_data, out_data, params, output, extra);
}

void Host::AddFault(const FaultPlan& fault) {
  // Checked before Add, so a refused plan leaves the existing ones as they were.
  if (!CanFail(fault.call)) {
    throw std::invalid_argument(std::string("a fault plan cannot make ") +
                                HostCallName(fault.call) + " fail");
  }
  state_->faults.Add(fault);
}

void Host::ClearFaults() { state_->faults.Clear(); }

CallCounts Host::Counts() const {
  CallCounts counts;
  // Each counter is loaded on its own, so a copy taken during a render may mix earlier and later
  // moments.
  for (size_t i = 0; i < counts.by_kind.size(); ++i) counts.by_kind[i] = state_->counts[i].load();
  return counts;
}

void Host::ResetCounts() {
  for (auto& count : state_->counts) count.store(0);
}

std::vector<std::string> Host::Outstanding() const {
  std::vector<std::string> lines = state_->ledger.Outstanding();
  if (const int64_t loose = state_->handles.outstanding()) {
    lines.push_back(std::to_string(loose) +
                    " handle(s) neither disposed of nor held as sequence data");
  }
  return lines;
}

int64_t Host::live_handles() const { return state_->handles.live(); }

std::vector<std::string> Host::Misuse() const { return state_->ledger.Misuse(); }

}  // namespace minihost
