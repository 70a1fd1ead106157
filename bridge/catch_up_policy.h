// When a render reached out of order should first catch up through the frames before it. The
// effect integrates its speeds itself, from time 0, whenever a frame does not follow the one it
// rendered last; that gives the in-order pass's sums exactly while the integrated controls stay
// constant, so catch-up is then only worth it where it costs less than that integration.
#pragma once

#include <cstdint>

namespace spumora::bridge {

// A catch-up frame costs about as much as the effect's own integration of this many frames from
// time 0 (its host calls for the two controls), with the default Bubble Amount.
inline constexpr int64_t kCatchUpCostInFramesFromZero = 8;

// `catch_up_frames`: what catch-up would render on the way to `frame` (CatchUpFrames).
inline bool ShouldCatchUp(int64_t catch_up_frames, int32_t frame, bool integrated_controls_vary) {
  if (catch_up_frames <= 0) return false;
  return integrated_controls_vary || catch_up_frames * kCatchUpCostInFramesFromZero <= frame;
}

}  // namespace spumora::bridge
