// The per-instance record of the integrated speed and frequency, kept in a host handle from
// sequence set-up to set-down, and the lock that makes its read and write-back each one unit.
#pragma once

#include "host/pf_interface.h"

namespace spumora {

struct BubbleCache {
  int32_t cached_time;  // -1: no frame integrated yet
  double speed_sum;
  double frequency_sum;
};

PF_Err SequenceSetup(PF_InData& in_data, PF_OutData& out_data);
PF_Err SequenceResetup(PF_InData& in_data, PF_OutData& out_data);
PF_Err SequenceSetdown(PF_InData& in_data, PF_OutData& out_data);

// Copies of the record under the lock; the handle must hold a BubbleCache.
BubbleCache ReadBubbleCache(PF_Handle handle);
void WriteBubbleCache(PF_Handle handle, const BubbleCache& record);

}  // namespace spumora
