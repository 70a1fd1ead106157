// The host-time arithmetic of the integration: which case applies, how many whole layer frames
// lie before the frame time, and the sample instants. Host times are int32; every product and
// sum here is formed in 64 bits, and an instant past the int32 range is held at its limit.
#pragma once

#include <cstdint>

namespace spumora {

// True when the cache holds a rendered frame exactly one layer frame before T. A cached_time
// below 0 means no frame yet (a fresh cache), never the frame before time 0.
bool FollowsCachedFrame(int32_t cached_time, int32_t local_time_step, int32_t T);

// T / local_time_step split into whole layer frames and the fraction of one more.
struct StepPlan {
  int64_t whole_steps;  // floor(T / lts)
  double frac;          // T / lts - whole_steps, in [0, 1)
};
StepPlan PlanFromZero(int32_t T, int32_t local_time_step);

// k x lts as a host time, saturated to the int32 range.
int32_t StepTime(int64_t k, int32_t local_time_step);
// T + lts as a host time, saturated to the int32 range.
int32_t OneFrameLater(int32_t T, int32_t local_time_step);

}  // namespace spumora
