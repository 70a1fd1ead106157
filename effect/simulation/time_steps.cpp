#include "simulation/time_steps.h"

#include <cmath>
#include <limits>

namespace spumora {

namespace {

// Near the end of the host's time range the next layer frame lies beyond what an int32 time can
// name; the last representable instant is the closest sample the host can give.
int32_t SaturatedTime(int64_t t) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  if (t < lo) return int32_t(lo);
  if (t > hi) return int32_t(hi);
  return int32_t(t);
}

}  // namespace

bool FollowsCachedFrame(int32_t cached_time, int32_t local_time_step, int32_t T) {
  return cached_time >= 0 && int64_t(cached_time) + int64_t(local_time_step) == int64_t(T);
}

StepPlan PlanFromZero(int32_t T, int32_t local_time_step) {
  const double x = double(T) / double(local_time_step);
  const double n = std::floor(x);
  return StepPlan{int64_t(n), x - n};
}

int32_t StepTime(int64_t k, int32_t local_time_step) {
  return SaturatedTime(k * int64_t(local_time_step));
}

int32_t OneFrameLater(int32_t T, int32_t local_time_step) {
  return SaturatedTime(int64_t(T) + int64_t(local_time_step));
}

}  // namespace spumora
