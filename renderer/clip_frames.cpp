#include "renderer/clip_frames.h"

#include <algorithm>
#include <iostream>

#include "imageio/utf8_path.h"

ClipFrames::ClipFrames(const std::filesystem::path& path, int threads, int32_t max_size,
                       bool keep_damaged, int video_stream)
    : name_(imageio::Utf8Of(path)),
      path_(path),
      max_size_(max_size),
      keep_damaged_(keep_damaged),
      video_stream_(video_stream),
      decoder_threads_(DecoderThreadsFor(threads)),
      reader_(std::make_unique<imageio::ClipReader>(path, decoder_threads_, max_size, keep_damaged,
                                                    video_stream)),
      keep_(KeptFor(threads)) {}

void ClipFrames::FitTo(int threads) {
  std::lock_guard lock(mutex_);
  keep_ = std::min(keep_, KeptFor(threads));
  while (kept_.size() > keep_) kept_.pop_front();
  if (DecoderThreadsFor(threads) >= decoder_threads_) return;
  decoder_threads_ = DecoderThreadsFor(threads);
  reader_.reset();  // its frames go before the new reader's come
  reader_ = std::make_unique<imageio::ClipReader>(path_, decoder_threads_, max_size_, keep_damaged_,
                                                  video_stream_);
  kept_.clear();
  last_read_ = -1;
}

imageio::Image ClipFrames::Read(int64_t index) {
  std::lock_guard lock(mutex_);
  for (const auto& [kept_index, image] : kept_) {
    if (kept_index == index) return image;
  }
  // Close ahead: every frame on the way is decoded anyway, and the other threads want them.
  // From the start too: a thread that asks for frame 1 before another asks for frame 0 finds it
  // kept, where a seek back might give nothing.
  const bool close_ahead = index > last_read_ && index - last_read_ <= int64_t(keep_);
  for (int64_t next = close_ahead ? last_read_ + 1 : index; next <= index; ++next) {
    try {
      kept_.emplace_back(next, reader_->ReadFrame(next));
    } catch (const imageio::ImageReadError&) {
      // A frame on the way that cannot be read fails the thread that asks for it, not this one.
      if (next == index) throw;
      continue;
    }
    last_read_ = next;
    if (kept_.size() > keep_) kept_.pop_front();
  }
  if (!said_variable_ && !reader_->info().variable_rate && reader_->irregular_times_seen()) {
    said_variable_ = true;
    std::cerr << "spumora-render: '" << name_ << "' has a variable frame rate; frame f is the "
              << "picture shown at f x " << info().rate.den << "/" << info().rate.num << " s\n";
  }
  return kept_.back().second;
}

std::vector<int64_t> ClipFrames::DamagedFramesShown() {
  std::lock_guard lock(mutex_);
  std::vector<int64_t> frames = reader_->damaged_frames_shown();
  std::sort(frames.begin(), frames.end());
  return frames;
}
