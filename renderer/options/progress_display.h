// The render's progress on standard error. On a terminal one line is redrawn in place; otherwise
// each finished frame gets a plain line of its own; quiet shows nothing. Frames render on several
// threads, so every entry point may be called from any of them.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "renderer/options/progress_text.h"

namespace render_options {

enum class ProgressMode { kQuiet, kLines, kTerminal };

ProgressMode ChooseProgressMode(bool quiet, bool on_terminal);

class ProgressDisplay {
 public:
  using Sink = std::function<void(std::string_view)>;
  using Clock = std::function<double()>;  // seconds from any fixed start

  // By default writes to standard error and reads the steady clock.
  ProgressDisplay(ProgressMode mode, int frames_total, Sink sink = {}, Clock clock = {});

  void FrameStarted(int32_t frame);
  // From the effect's progress(count, total) while `frame` renders.
  void BubblesDrawn(int32_t frame, int32_t count, int32_t total);
  // While the instance that renders `frame` is brought to it: `done` of `total` frames before it.
  void CatchingUp(int32_t frame, int64_t done, int64_t total);
  void FrameFinished(int32_t frame, const std::string& written_path);
  // Ends the terminal's line, so that what follows starts on a line of its own.
  void Finish();

 private:
  void Redraw();

  ProgressMode mode_;
  Sink sink_;
  Clock clock_;
  std::mutex mutex_;
  ProgressSnapshot snapshot_;
  double start_ = 0.0;
  double last_redraw_ = -1.0;
  size_t drawn_length_ = 0;
  std::unordered_map<int32_t, double> frame_starts_;
};

}  // namespace render_options
