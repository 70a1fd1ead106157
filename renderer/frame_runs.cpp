/*
 * Cuts the sorted frames into contiguous runs, and counts a run's catch-up by moving a pass
 * position through it without rendering.
 */
#include "renderer/frame_runs.h"

#include <algorithm>

#include "renderer/catch_up.h"

std::vector<std::vector<int32_t>> SplitIntoRuns(std::vector<int32_t> frames, int runs) {
  std::sort(frames.begin(), frames.end());
  // Never more runs than frames, so none is empty; without frames the loop and its division are
  // skipped.
  const size_t count = std::min(frames.size(), size_t(std::max(runs, 1)));
  std::vector<std::vector<int32_t>> split;
  size_t begin = 0;
  for (size_t i = 0; i < count; ++i) {
    // The first runs take the remainder: 10 frames in 4 runs give 3, 3, 2, 2.
    const size_t length = frames.size() / count + (i < frames.size() % count ? 1 : 0);
    split.emplace_back(frames.begin() + std::ptrdiff_t(begin),
                       frames.begin() + std::ptrdiff_t(begin + length));
    begin += length;
  }
  return split;
}

int64_t CatchUpOfRun(const std::vector<int32_t>& run) {
  PassPosition position;
  int64_t frames = 0;
  for (const int32_t frame : run) {
    frames += CatchUpFrames(position, frame);
    FrameRendered(position, frame);
  }
  return frames;
}
