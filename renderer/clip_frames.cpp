/*
 * Serves a kept frame when it can and decodes otherwise, holding one lock throughout, so threads
 * wait while another decodes.
 */
#include "renderer/clip_frames.h"

#include <algorithm>
#include <iostream>

#include "renderer/imageio/utf8_path.h"

ClipFrames::ClipFrames(const std::filesystem::path& path, int threads, int32_t max_size,
                       size_t keep)
    : name_(imageio::Utf8Of(path)),
      reader_(path, threads, max_size),
      keep_(std::max<size_t>(keep, 1)) {}

imageio::Image ClipFrames::Read(int64_t index) {
  std::lock_guard lock(mutex_);
  for (const auto& [kept_index, image] : kept_) {
    if (kept_index == index) return image;
  }
  // Close ahead: every frame on the way is decoded anyway, and the other threads want them.
  const bool close_ahead =
      last_read_ >= 0 && index > last_read_ && index - last_read_ <= int64_t(keep_);
  // With keep_ 4 and last_read_ 10, asking for 13 decodes 11, 12 and 13, while asking for 20
  // decodes 20 alone.
  for (int64_t next = close_ahead ? last_read_ + 1 : index; next <= index; ++next) {
    kept_.emplace_back(next, reader_.ReadFrame(next));
    last_read_ = next;
    if (kept_.size() > keep_) kept_.pop_front();
  }
  if (!said_variable_ && !reader_.info().variable_rate && reader_.irregular_times_seen()) {
    said_variable_ = true;
    std::cerr << "spumora-render: '" << name_ << "' has a variable frame rate; frame f is the "
              << "picture shown at f x " << info().rate.den << "/" << info().rate.num << " s\n";
  }
  // The loop runs at least once and ends on `index`, so the newest entry is the wanted frame.
  return kept_.back().second;
}
