// The running sums of Bubble Speed and Wobble Frequency up to the frame time, as sums of raw
// 16.16 values per layer frame: one step on from the cached frame when the frame follows it,
// otherwise recomputed from time 0. The cache is read and written back each as one unit.
#pragma once

#include <cstdint>

#include "cache/sequence_cache.h"
#include "host/pf_interface.h"

namespace spumora {

struct IntegratedSums {
  double speed;      // S
  double frequency;  // F
};

// The cached sums plus the two controls at T, sampled with the host's time_step.
IntegratedSums IntegrateOneStep(PF_InData& in_data, const BubbleCache& record);

// Whole layer frames from time 0 sampled at their starts, plus the partial frame sampled at its
// end. A host error is returned at once and `sums` is then meaningless. Needs lts != 0, T >= 0.
PF_Err IntegrateFromZero(PF_InData& in_data, IntegratedSums& sums);

// Integrates the frame at in_data's current_time through the instance's cache and writes the
// result back; on a host error the cache is left as it was.
PF_Err IntegrateThroughCache(PF_InData& in_data, PF_Handle cache, IntegratedSums& sums);

}  // namespace spumora
