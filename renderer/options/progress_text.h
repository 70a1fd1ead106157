// The words of the progress display, as pure functions of what is known so far.
#pragma once

#include <cstdint>
#include <string>

namespace render_options {

struct ProgressSnapshot {
  int frames_done = 0;
  int frames_total = 0;
  bool has_current = false;  // a frame has reported its bubbles
  int32_t current_frame = 0;
  int32_t bubbles_done = 0;
  int32_t bubbles_total = 0;
  bool catching_up = false;  // the current frame's instance is being brought to it
  int64_t catch_up_done = 0;
  int64_t catch_up_total = 0;
  double elapsed_seconds = 0.0;
};

// "3/48 frames | frame 12: bubble 65/200 | 2.5 fps | 0:18 left"; rate and time left appear once
// a frame has finished. While catch-up runs: "0/1 frames | frame 90000: catching up 2048/90000".
std::string FormatProgressLine(const ProgressSnapshot& snapshot);

// "frame 12 (3/48): 'out/liquid_0012.png' in 0.42 s"
std::string FormatFinishedFrame(int32_t frame, int frames_done, int frames_total,
                                const std::string& path, double seconds);

// Whole seconds as M:SS, or H:MM:SS from an hour on.
std::string FormatDuration(double seconds);

}  // namespace render_options
