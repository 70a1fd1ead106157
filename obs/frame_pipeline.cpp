/*
 * Passes pictures to one worker thread through a single waiting slot and gives back its newest
 * result through a single finished slot. Hand fills the first and wakes Serve, which renders and
 * fills the second for TakeFinished to empty. One mutex guards the slots, flags, generation and
 * spare buffers; Serve releases it around the render call.
 */
#include "obs/frame_pipeline.h"

#include <utility>

namespace spumora::obs {
namespace {

// Enough for a picture waiting, one rendering, one finished and one shown; beyond it a buffer is
// let go, so memory stays flat.
constexpr size_t kMaxSpareBuffers = 4;

}  // namespace

FramePipeline::FramePipeline(Render render)
    : render_(std::move(render)), thread_([this] { Serve(); }) {}

FramePipeline::~FramePipeline() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that Serve cannot test its condition, miss the flag and then sleep
    // through the notification.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

std::vector<uint8_t> FramePipeline::SpareBuffer() {
  std::lock_guard lock(mutex_);
  if (spare_.empty()) return {};
  std::vector<uint8_t> buffer = std::move(spare_.back());
  spare_.pop_back();
  return buffer;
}

void FramePipeline::KeepSpare(std::vector<uint8_t> buffer) {
  if (spare_.size() < kMaxSpareBuffers && buffer.capacity() > 0)
    spare_.push_back(std::move(buffer));
}

bool FramePipeline::Hand(Picture picture) {
  bool replaced = false;
  {
    std::lock_guard lock(mutex_);
    // Read before the new picture takes the slot, or it would count itself as a backlog.
    const bool behind = waiting_ || rendering_;
    picture.order.draft = picture.order.settings.draft_when_behind && behind;
    if (waiting_) {
      KeepSpare(std::move(waiting_->rgba));
      replaced = true;
    }
    waiting_ = std::move(picture);
  }
  wake_.notify_all();
  return !replaced;
}

bool FramePipeline::TakeFinished(FinishedFrame& frame) {
  std::lock_guard lock(mutex_);
  if (!finished_) return false;
  // After the swap finished_ holds the caller's old pixels, which go to the spares.
  std::swap(frame, *finished_);
  KeepSpare(std::move(finished_->rgba));
  finished_.reset();
  return true;
}

bool FramePipeline::Busy() {
  std::lock_guard lock(mutex_);
  return waiting_ || rendering_;
}

void FramePipeline::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !waiting_ && !rendering_; });
}

void FramePipeline::Forget() {
  std::lock_guard lock(mutex_);
  ++generation_;
  if (waiting_) KeepSpare(std::move(waiting_->rgba));
  waiting_.reset();
  if (finished_) KeepSpare(std::move(finished_->rgba));
  finished_.reset();
  // While a render is running, Serve sends this notification once it ends.
  if (!rendering_) idle_.notify_all();
}

void FramePipeline::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || waiting_; });
    // Stopping is tested first, so a picture still waiting is dropped unrendered.
    if (stopping_) return;
    Picture picture = std::move(*waiting_);
    waiting_.reset();
    rendering_ = true;
    // A Forget during the render moves generation_ on, say from 3 to 4; the frame begun under 3
    // then gives its buffer to the spares and never reaches finished_.
    const uint64_t generation = generation_;
    FinishedFrame frame;
    frame.frame = picture.order.frame;
    if (!spare_.empty()) {
      frame.rgba = std::move(spare_.back());
      spare_.pop_back();
    }
    lock.unlock();
    render_(picture, frame);
    lock.lock();
    rendering_ = false;
    KeepSpare(std::move(picture.rgba));
    if (generation == generation_) {
      if (finished_) KeepSpare(std::move(finished_->rgba));
      finished_ = std::move(frame);
    } else {
      KeepSpare(std::move(frame.rgba));
    }
    if (!waiting_) idle_.notify_all();
  }
}

}  // namespace spumora::obs
