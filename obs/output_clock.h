// OBS's clock as frame numbers on the output's grid. OBS ticks every source once per output frame
// with the seconds since the tick before (a whole number of frame intervals, more than one when
// it fell behind); frame n of the output's rate is the frame whose time n / rate the ticks have
// reached, so a filter's frame n is spumora-render's frame n at the same rate. The count starts
// at the filter's first rendered frame (frame 0): ticks before it are not counted.
#pragma once

#include <cstdint>

#include "bridge/frame_time.h"

namespace spumora::obs {

class OutputClock {
 public:
  // A tick of `seconds` (not a number or negative counts as none).
  void Tick(double seconds);
  // The frame number to render now at `rate`; the first call returns 0 and starts the count.
  int64_t FrameToRender(const bridge::FrameRate& rate);
  // Back to before the first frame (a new output rate starts a new grid).
  void Restart();

 private:
  bool started_ = false;
  double elapsed_seconds_ = 0.0;
};

}  // namespace spumora::obs
