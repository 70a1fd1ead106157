/*
 * Sums raw speed and frequency up to the frame time, reading both controls straight from the host.
 * A frame that follows the cached one adds a single step to the cached sums; any other samples the
 * layer frames from time 0 again, at a cost that grows with the time. Either result goes back into
 * the cache for the next frame to build on.
 */
#include "simulation/time_integration.h"

#include "params/params.h"
#include "simulation/time_steps.h"

namespace spumora {

namespace {

// One sample of both controls at `time`, added with `weight` (1 for a whole layer frame).
PF_Err AddSample(PF_InData& in_data, int32_t time, double weight, IntegratedSums& sums) {
  const int32_t lts = in_data.local_time_step;
  const uint32_t ts = in_data.time_scale;
  PF_Fixed raw = 0;
  PF_Err err = RawParamAtTime(in_data, kParamBubbleSpeed, time, lts, ts, raw);
  if (err != PF_Err_NONE) return err;
  // Speed is added before frequency is read, so an error in the second read leaves the two sums
  // out of step and unusable.
  sums.speed += weight * raw;
  err = RawParamAtTime(in_data, kParamWobbleFrequency, time, lts, ts, raw);
  if (err != PF_Err_NONE) return err;
  sums.frequency += weight * raw;
  return PF_Err_NONE;
}

}  // namespace

IntegratedSums IntegrateOneStep(PF_InData& in_data, const BubbleCache& record) {
  const int32_t T = in_data.current_time;
  const int32_t step = in_data.time_step;
  const uint32_t ts = in_data.time_scale;
  const double speed = ParamAtTime(in_data, kParamBubbleSpeed, T, step, ts);
  const double frequency = ParamAtTime(in_data, kParamWobbleFrequency, T, step, ts);
  // The factor 65536 takes whole units back to the raw scale of the sums: a speed of 1.5 adds
  // 98304.
  return IntegratedSums{record.speed_sum + 65536.0 * speed,
                        record.frequency_sum + 65536.0 * frequency};
}

PF_Err IntegrateFromZero(PF_InData& in_data, IntegratedSums& sums) {
  const int32_t lts = in_data.local_time_step;
  const StepPlan plan = PlanFromZero(in_data.current_time, lts);
  sums = IntegratedSums{0.0, 0.0};
  for (int64_t k = 0; k < plan.whole_steps; ++k) {
    const PF_Err err = AddSample(in_data, StepTime(k, lts), 1.0, sums);
    if (err != PF_Err_NONE) return err;
  }
  if (plan.frac > 0.0) {
    // For two and a half layer frames, steps 0 and 1 count in full and step 3, the end of the
    // partial frame, counts half.
    return AddSample(in_data, StepTime(plan.whole_steps + 1, lts), plan.frac, sums);
  }
  return PF_Err_NONE;
}

PF_Err IntegrateThroughCache(PF_InData& in_data, PF_Handle cache, IntegratedSums& sums) {
  const int32_t T = in_data.current_time;
  const BubbleCache record = ReadBubbleCache(cache);
  if (FollowsCachedFrame(record.cached_time, in_data.local_time_step, T)) {
    sums = IntegrateOneStep(in_data, record);
  } else {
    const PF_Err err = IntegrateFromZero(in_data, sums);
    // Returning before the write keeps the previous record intact for a later frame.
    if (err != PF_Err_NONE) return err;
  }
  WriteBubbleCache(cache, BubbleCache{T, sums.speed, sums.frequency});
  return PF_Err_NONE;
}

}  // namespace spumora
