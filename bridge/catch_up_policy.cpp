/*
 * Weighs rendering the frames in between against integrating from time 0: 3 catch-up frames pay
 * from frame 24 on.
 */
#include "bridge/catch_up_policy.h"

namespace spumora::bridge {

bool ShouldCatchUp(int64_t catch_up_frames, int32_t frame, bool integrated_controls_vary) {
  if (catch_up_frames <= 0) return false;
  return integrated_controls_vary || catch_up_frames * kCatchUpCostInFramesFromZero <= frame;
}

}  // namespace spumora::bridge
