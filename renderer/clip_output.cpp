/*
 * Puts frames that arrive in any order back into increasing order. The thread that brings the next
 * frame due writes it and the unbroken run waiting behind it, under the mutex, so one thread
 * encodes at a time.
 */
#include "renderer/clip_output.h"

#include <algorithm>
#include <chrono>

#include "imageio/utf8_path.h"

ClipOutput::ClipOutput(const std::string& path, int32_t width, int32_t height,
                       std::vector<int32_t> frames, size_t window,
                       const imageio::ClipWriteOptions& options)
    : path_(path),
      frames_(std::move(frames)),
      window_(std::max<size_t>(window, 1)),
      writer_(imageio::PathFromUtf8(path), width, height, options) {
  std::sort(frames_.begin(), frames_.end());
}

bool ClipOutput::Deliver(int32_t frame, imageio::Image pixels,
                         const std::function<bool()>& halted) {
  const size_t position =
      size_t(std::lower_bound(frames_.begin(), frames_.end(), frame) - frames_.begin());
  std::unique_lock lock(mutex_);
  // With a window of 4 and next_ at 10, positions 10 to 13 enter and 14 waits. The frame due next
  // is never held back, as the window is at least 1.
  while (position >= next_ + window_) {
    if (halted()) return false;
    // The time limit lets a waiting thread ask halted() again even when no further frame is
    // written to wake it.
    written_one_.wait_for(lock, std::chrono::milliseconds(50));
  }
  waiting_.emplace(frame, std::move(pixels));
  while (next_ < frames_.size()) {
    const auto ready = waiting_.find(frames_[next_]);
    if (ready == waiting_.end()) break;
    writer_.Write(ready->second);
    waiting_.erase(ready);
    ++next_;
  }
  written_one_.notify_all();
  return true;
}

int64_t ClipOutput::frames_written() const {
  std::lock_guard lock(mutex_);
  return writer_.frames_written();
}

std::string ClipOutput::Finish(bool complete) {
  std::lock_guard lock(mutex_);
  return imageio::Utf8Of(writer_.Finish(complete));
}
