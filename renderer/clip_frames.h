// A clip's frames for the render threads: one decoder shared under a lock, with the last few
// frames kept, so threads taking frames in increasing order each find theirs decoded once and in
// order, and the decoder only seeks on a jump.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#include "renderer/imageio/clip_io.h"

class ClipFrames {
 public:
  // Throws imageio::ImageReadError. `keep`: how many decoded frames to hold for other threads.
  ClipFrames(const std::filesystem::path& path, int threads, int32_t max_size, size_t keep);

  const imageio::ClipInfo& info() const { return reader_.info(); }

  // Clip frame `index`. Says in one line on standard error when the frames turn out to be of a
  // variable rate. Throws imageio::ImageReadError.
  imageio::Image Read(int64_t index);

 private:
  std::string name_;
  bool said_variable_ = false;  // the line about a variable rate is printed once
  std::mutex mutex_;
  imageio::ClipReader reader_;
  size_t keep_;
  std::deque<std::pair<int64_t, imageio::Image>> kept_;  // in increasing order
  int64_t last_read_ = -1;
};
