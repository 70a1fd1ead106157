// An effect instance's life: parameter set-up and sequence set-up when it is created, re-set-up
// on demand, set-down when it goes away. The host holds the sequence data in between.
#include <string>

#include "minihost/command_delivery.h"
#include "minihost/host_state.h"
#include "minihost/instance_records.h"
#include "minihost/instance_state.h"

namespace minihost {
namespace {

// The layer is parameter 0 and is not among the registered controls, so an effect that registered
// 3 controls must report 4. A mismatch is only recorded as misuse; set-up carries on.
void CheckParamCount(Host::State& host, const Instance& instance) {
  const size_t expected = instance.registered().size() + 1;
  if (size_t(instance.num_params()) != expected) {
    host.ledger.RecordMisuse("parameter set-up: num_params " +
                             std::to_string(instance.num_params()) + " with " +
                             std::to_string(expected) + " parameters including the layer");
  }
}

}  // namespace

Instance::Instance(Host& host) : host_(host), state_(std::make_unique<State>()) {
  host_.GlobalSetup();

  CallFrame frame{host_.state()};
  frame.params = &state_->params;
  // Set for this command alone; SequenceCommand leaves it unset in its own frame.
  frame.registering = &state_->params;
  PF_InData in = SetupInData(nullptr);
  PF_OutData out = OutDataFor(nullptr);
  // Seeded with the current count, so an effect that leaves the field alone does not change it
  // when it is read back.
  out.num_params = state_->num_params;
  state_->params_setup_result = Deliver(frame, PF_Cmd_PARAMS_SETUP, in, out);
  state_->num_params = out.num_params;
  // A failed set-up may have stopped partway through registering, so its count is not judged.
  if (state_->params_setup_result == PF_Err_NONE) CheckParamCount(host_.state(), *this);

  state_->sequence_setup_result = SequenceCommand(PF_Cmd_SEQUENCE_SETUP);
}

Instance::~Instance() {
  if (!state_->set_down) SequenceSetdown();
}

// Holds the lock across the whole command, so an instance's sequence commands run one at a time
// and sequence_data() waits for them.
PF_Err Instance::SequenceCommand(PF_Cmd command) {
  std::lock_guard lock(state_->sequence_mutex);
  const PF_Handle held = state_->sequence_data;
  CallFrame frame{host_.state()};
  frame.params = &state_->params;
  PF_InData in = SetupInData(held);
  PF_OutData out = OutDataFor(held);
  const PF_Err result = Deliver(frame, command, in, out);
  HandleTable& handles = host_.state().handles;
  // The old hold goes before the new one is taken, so a handle the effect kept ends up held once,
  // and one it replaced but left live counts as outstanding. This happens even when the command
  // fails.
  handles.ReleaseSequenceData(held);
  state_->sequence_data = out.sequence_data;
  handles.HoldAsSequenceData(state_->sequence_data);
  // Set even if set-down failed, so the destructor does not send it again; a later re-set-up
  // clears it.
  state_->set_down = command == PF_Cmd_SEQUENCE_SETDOWN;
  return result;
}

PF_Err Instance::SequenceResetup() { return SequenceCommand(PF_Cmd_SEQUENCE_RESETUP); }
PF_Err Instance::SequenceSetdown() { return SequenceCommand(PF_Cmd_SEQUENCE_SETDOWN); }

PF_Err Instance::params_setup_result() const { return state_->params_setup_result; }
PF_Err Instance::sequence_setup_result() const { return state_->sequence_setup_result; }

// The lock covers only the copy; a later sequence command may replace the handle.
PF_Handle Instance::sequence_data() const {
  std::lock_guard lock(state_->sequence_mutex);
  return state_->sequence_data;
}

// The reference points into the instance's state and must not outlive it.
const std::vector<PF_ParamDef>& Instance::registered() const { return state_->params.registered(); }
int32_t Instance::num_params() const { return state_->num_params; }

void Instance::SetParam(int32_t index, ParamValue value) {
  state_->params.Set(index, std::move(value));
}

void Instance::SetLook(int32_t control, ParamValue value) {
  state_->params.SetLook(control, std::move(value));
}

}  // namespace minihost
