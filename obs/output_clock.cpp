#include "obs/output_clock.h"

#include <cmath>

namespace spumora::obs {

void OutputClock::Tick(double seconds) {
  if (started_ && seconds > 0.0 && std::isfinite(seconds)) elapsed_seconds_ += seconds;
}

// OBS hands the ticks as floats: rounding to the nearest frame absorbs their error, which stays
// far below half a frame for years of output.
int64_t OutputClock::FrameToRender(const bridge::FrameRate& rate) {
  if (!started_) {
    started_ = true;
    elapsed_seconds_ = 0.0;
    return 0;
  }
  return std::llround(elapsed_seconds_ * double(rate.time_scale) / double(rate.frame_step));
}

void OutputClock::Restart() {
  started_ = false;
  elapsed_seconds_ = 0.0;
}

}  // namespace spumora::obs
