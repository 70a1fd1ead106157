/*
 * Turns progress reports from the render threads into either one terminal line that is rewritten
 * or one line for each finished frame. The reports update a shared snapshot under one mutex, and
 * Redraw formats that snapshot. FrameStarted leaves a start time that FrameFinished takes out
 * again to get the frame's seconds. The sink and the clock are called with the mutex held, so
 * neither may call back into the display.
 */
#include "renderer/options/progress_display.h"

#include <chrono>
#include <cstdio>

namespace render_options {
namespace {

// Bubble reports come many times a frame; redrawing more often than this only costs time.
constexpr double kRedrawInterval = 0.1;

void WriteToStandardError(std::string_view text) {
  // The view need not end in a null character, so its length is passed.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ProgressMode ChooseProgressMode(bool quiet, bool on_terminal) {
  if (quiet) return ProgressMode::kQuiet;
  return on_terminal ? ProgressMode::kTerminal : ProgressMode::kLines;
}

ProgressDisplay::ProgressDisplay(ProgressMode mode, int frames_total, Sink sink, Clock clock)
    : mode_(mode),
      sink_(sink ? std::move(sink) : Sink(WriteToStandardError)),
      clock_(clock ? std::move(clock) : Clock(SteadySeconds)) {
  snapshot_.frames_total = frames_total;
  start_ = clock_();
}

void ProgressDisplay::FrameStarted(int32_t frame) {
  if (mode_ == ProgressMode::kQuiet) return;
  std::lock_guard lock(mutex_);
  frame_starts_[frame] = clock_();
}

void ProgressDisplay::BubblesDrawn(int32_t frame, int32_t count, int32_t total) {
  if (mode_ != ProgressMode::kTerminal) return;
  std::lock_guard lock(mutex_);
  snapshot_.has_current = true;
  snapshot_.catching_up = false;
  snapshot_.current_frame = frame;
  snapshot_.bubbles_done = count;
  snapshot_.bubbles_total = total;
  // last_redraw_ starts at -1.0, so even a clock that begins at 0 draws the first report at once.
  // A report that comes too soon still changes the snapshot, and the next redraw shows it.
  if (clock_() - last_redraw_ >= kRedrawInterval) Redraw();
}

void ProgressDisplay::CatchingUp(int32_t frame, int64_t done, int64_t total) {
  if (mode_ != ProgressMode::kTerminal) return;
  std::lock_guard lock(mutex_);
  snapshot_.has_current = true;
  snapshot_.catching_up = true;
  snapshot_.current_frame = frame;
  snapshot_.catch_up_done = done;
  snapshot_.catch_up_total = total;
  if (clock_() - last_redraw_ >= kRedrawInterval) Redraw();
}

void ProgressDisplay::FrameFinished(int32_t frame, const std::string& written_path) {
  if (mode_ == ProgressMode::kQuiet) return;
  std::lock_guard lock(mutex_);
  const double now = clock_();
  ++snapshot_.frames_done;
  const auto started = frame_starts_.find(frame);
  // A frame whose start was not reported counts as 0 seconds.
  const double seconds = started == frame_starts_.end() ? 0.0 : now - started->second;
  if (started != frame_starts_.end()) frame_starts_.erase(started);
  if (mode_ == ProgressMode::kLines) {
    sink_(FormatFinishedFrame(frame, snapshot_.frames_done, snapshot_.frames_total, written_path,
                              seconds) +
          "\n");
  } else {
    // Not held to kRedrawInterval, so the count of finished frames is current after the last one.
    Redraw();
  }
}

void ProgressDisplay::Finish() {
  if (mode_ != ProgressMode::kTerminal) return;
  std::lock_guard lock(mutex_);
  if (drawn_length_ > 0) sink_("\n");
  drawn_length_ = 0;
}

// Rewrites the line in place; spaces cover what a longer earlier line left, which works on every
// terminal without escape sequences.
void ProgressDisplay::Redraw() {
  last_redraw_ = clock_();
  snapshot_.elapsed_seconds = last_redraw_ - start_;
  std::string line = FormatProgressLine(snapshot_);
  const size_t length = line.size();
  // After a line of 40 characters, one of 35 gets five spaces. drawn_length_ then becomes 35,
  // without the padding, since those five cells are already blank.
  if (length < drawn_length_) line.append(drawn_length_ - length, ' ');
  sink_("\r" + line);
  drawn_length_ = length;
}

}  // namespace render_options
