// The running sums of Bubble Speed and Wobble Frequency up to the frame time, as sums of raw
// 16.16 values per layer frame: one step on from the cached frame when the frame follows it,
// otherwise recomputed from time 0. The cache is read and written back each as one unit.
//
// The integration reads the host only through the two samplers it is given, so it is plain
// arithmetic on host times and raw values.
#pragma once

#include <cstdint>

#include "cache/sequence_cache.h"
#include "host/pf_types.h"
#include "simulation/time_steps.h"

namespace spumora {

struct IntegratedSums {
  double speed;      // S
  double frequency;  // F
};

// Both integrated controls at one host time, as the host holds them.
struct RawControls {
  PF_Fixed speed;
  PF_Fixed frequency;
};

// ReportingSampler: PF_Err(int32_t time, RawControls& raw), which reads speed and then frequency
// and returns the host's first error (the controls are then meaningless).
// FrameTimeSampler: RawControls(), the controls at the frame time, never failing.

// The cached sums plus the controls at the frame time.
inline IntegratedSums IntegrateOneStep(const BubbleCache& record, const RawControls& at_frame) {
  return IntegratedSums{record.speed_sum + at_frame.speed,
                        record.frequency_sum + at_frame.frequency};
}

// Whole layer frames from time 0 sampled at their starts, plus the partial frame sampled at its
// end. A host error is returned at once and `sums` is then meaningless. Needs lts != 0, T >= 0.
template <class ReportingSampler>
PF_Err IntegrateFromZero(int32_t T, int32_t lts, ReportingSampler&& sample, IntegratedSums& sums) {
  const auto add = [&](int32_t time, double weight) -> PF_Err {
    RawControls raw{};
    const PF_Err err = sample(time, raw);
    if (err != PF_Err_NONE) return err;
    sums.speed += weight * raw.speed;
    sums.frequency += weight * raw.frequency;
    return PF_Err_NONE;
  };
  const StepPlan plan = PlanFromZero(T, lts);
  sums = IntegratedSums{0.0, 0.0};
  for (int64_t k = 0; k < plan.whole_steps; ++k) {
    const PF_Err err = add(StepTime(k, lts), 1.0);
    if (err != PF_Err_NONE) return err;
  }
  if (plan.frac > 0.0) return add(StepTime(plan.whole_steps + 1, lts), plan.frac);
  return PF_Err_NONE;
}

// Integrates the frame at T through the instance's cache and writes the result back. A host
// error while recomputing from time 0 is returned and leaves the cache as it was. The step on
// from the cached frame reads its controls with a sampler that cannot fail (the effect reads a
// refused check-out there as 0, as it does for the frame's own controls), so that step always
// writes its sum back, a refusal included.
template <class ReportingSampler, class FrameTimeSampler>
PF_Err IntegrateThroughCache(int32_t T, int32_t lts, PF_Handle cache,
                             ReportingSampler&& sample_from_zero,
                             FrameTimeSampler&& sample_at_frame, IntegratedSums& sums) {
  const BubbleCache record = ReadBubbleCache(cache);
  if (FollowsCachedFrame(record.cached_time, lts, T)) {
    sums = IntegrateOneStep(record, sample_at_frame());
  } else {
    const PF_Err err = IntegrateFromZero(T, lts, sample_from_zero, sums);
    if (err != PF_Err_NONE) return err;
  }
  WriteBubbleCache(cache, BubbleCache{T, sums.speed, sums.frequency});
  return PF_Err_NONE;
}

}  // namespace spumora
