// The cache handle's life: made fresh at set-up and at every re-set-up (whatever the host hands
// back is thrown away, so no sums outlive a reload), disposed of at set-down.
#include "cache/sequence_cache.h"
#include "host/user_message.h"

namespace spumora {

namespace {

constexpr BubbleCache kFreshCache{-1, 0.0, 0.0};

void DisposeIfSet(const PF_UtilCallbacks& utils, PF_Handle handle) {
  if (handle) utils.host_dispose_handle(handle);
}

PF_Err ReportOutOfMemory(const PF_InData& in_data, PF_OutData& out_data) {
  return ReportToUser(in_data, out_data, PF_Err_OUT_OF_MEMORY, kOutOfMemoryMessage);
}

}  // namespace

PF_Err SequenceSetup(PF_InData& in_data, PF_OutData& out_data) {
  const PF_UtilCallbacks& utils = *in_data.utils;
  DisposeIfSet(utils, out_data.sequence_data);
  out_data.sequence_data = utils.host_new_handle(sizeof(BubbleCache));
  if (!out_data.sequence_data) return ReportOutOfMemory(in_data, out_data);
  auto* record = static_cast<BubbleCache*>(utils.host_lock_handle(out_data.sequence_data));
  if (!record) {
    // A handle whose block cannot be reached is as good as none; keeping it would leave every
    // render to read a record that was never written.
    utils.host_dispose_handle(out_data.sequence_data);
    out_data.sequence_data = nullptr;
    return ReportOutOfMemory(in_data, out_data);
  }
  *record = kFreshCache;
  utils.host_unlock_handle(out_data.sequence_data);
  return PF_Err_NONE;
}

PF_Err SequenceResetup(PF_InData& in_data, PF_OutData& out_data) {
  DisposeIfSet(*in_data.utils, in_data.sequence_data);
  out_data.sequence_data = nullptr;
  return SequenceSetup(in_data, out_data);
}

PF_Err SequenceSetdown(PF_InData& in_data, PF_OutData& out_data) {
  DisposeIfSet(*in_data.utils, in_data.sequence_data);
  out_data.sequence_data = nullptr;
  return PF_Err_NONE;
}

}  // namespace spumora
