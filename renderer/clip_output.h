// Rendered frames into one clip: frames finish out of order on the render threads, so each waits
// here until the frames before it are written, at most a window of them ahead of the encoder
// (which bounds the memory held).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "imageio/clip/clip_io.h"

class ClipOutput {
 public:
  // `frames`: the render's frames, written in increasing order. Throws imageio::ImageWriteError.
  ClipOutput(const std::string& path, int32_t width, int32_t height, std::vector<int32_t> frames,
             size_t window, const imageio::ClipWriteOptions& options);

  // Hands over `frame`'s pixels; returns once they are queued or written, or (returning false)
  // when `halted` says the render stopped first. Throws imageio::ImageWriteError.
  bool Deliver(int32_t frame, imageio::Image pixels, const std::function<bool()>& halted);

  int64_t frames_written() const;
  const std::vector<std::string>& stream_notes() const { return writer_.stream_notes(); }
  const std::string& path() const { return path_; }

  // Finishes the file (see ClipWriter::Finish); returns where it went.
  std::string Finish(bool complete);

 private:
  std::string path_;
  std::vector<int32_t> frames_;
  size_t window_;
  mutable std::mutex mutex_;
  std::condition_variable written_one_;
  imageio::ClipWriter writer_;
  std::map<int32_t, imageio::Image> waiting_;
  size_t next_ = 0;  // the position in frames_ of the next frame to encode
};
