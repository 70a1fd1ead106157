// A clip's frames for the render threads: one decoder shared under a lock, with the last few
// frames kept, so threads taking frames in increasing order each find theirs decoded once and in
// order, and the decoder only seeks on a jump.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "imageio/clip/clip_io.h"

class ClipFrames {
 public:
  // Throws imageio::ImageReadError. `threads`: the frames rendered at once, for which the
  // decoder's own threads are set and the frames kept (KeptFor).
  ClipFrames(const std::filesystem::path& path, int threads, int32_t max_size, bool keep_damaged,
             int video_stream = -1);

  const imageio::ClipInfo& info() const { return reader_->info(); }

  // The frames in flight on every thread, and as many decoded ahead of them, with two to spare.
  static size_t KeptFor(int threads) { return size_t(std::max(threads, 1)) * 2 + 2; }
  // The decoder's own threads for `threads` frames at once: each holds a frame of its own.
  static int DecoderThreadsFor(int threads) { return std::clamp(threads, 1, 16); }

  // Fewer frames at once than the reader was opened for (the memory would not hold them): fewer
  // kept, and the decoder opened again with fewer threads. Throws imageio::ImageReadError.
  void FitTo(int threads);

  // Clip frame `index`. Says in one line on standard error when the frames turn out to be of a
  // variable rate. Throws imageio::ImageReadError.
  imageio::Image Read(int64_t index);

  // The clip's damaged frames read so far (with `keep_damaged`), in increasing order.
  std::vector<int64_t> DamagedFramesShown();

 private:
  std::string name_;
  bool said_variable_ = false;  // the line about a variable rate is printed once
  std::mutex mutex_;
  std::filesystem::path path_;
  int32_t max_size_;
  bool keep_damaged_;
  int video_stream_;
  int decoder_threads_;
  std::unique_ptr<imageio::ClipReader> reader_;
  size_t keep_;
  std::deque<std::pair<int64_t, imageio::Image>> kept_;  // in increasing order
  int64_t last_read_ = -1;
};
