#include "bridge/frame_time.h"

#include <cmath>
#include <numeric>

namespace spumora::bridge {

std::optional<FrameRate> RateOfFramesPerSecond(double fps) {
  if (!(fps > 0.0) || fps > 100000.0) return std::nullopt;
  const double whole = std::round(fps);
  if (std::fabs(fps - whole) < 1e-6) return FrameRate{uint32_t(whole), 1};
  // Hosts give 30000/1001 as 29.97002997... or as a rounded 29.97.
  const double ntsc = std::round(fps * 1.001);
  if (std::fabs(fps - ntsc / 1.001) < 5e-3) return FrameRate{uint32_t(ntsc) * 1000, 1001};
  const auto thousandths = int32_t(std::lround(fps * 1000.0));
  const int32_t common = std::gcd(thousandths, 1000);
  return FrameRate{uint32_t(thousandths / common), 1000 / common};
}

std::optional<int32_t> EffectTimeOf(int64_t frame, const FrameRate& rate) {
  const int64_t time = frame * int64_t{rate.frame_step};
  if (time < INT32_MIN || time > INT32_MAX) return std::nullopt;
  return int32_t(time);
}

}  // namespace spumora::bridge
