#include "renderer/frame_loop.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "imageio/shared_bands.h"
#include "renderer/frame_output.h"
#include "renderer/frames_written.h"
#include "renderer/interrupt.h"

namespace {

// What the host answers a progress report with to stop the effect; any non-zero code stops it,
// and the effect passes the code back as its result.
constexpr PF_Err kStopAnswer = 0x53544f50;

// Catch-up frames take microseconds; the display hears of every this many.
constexpr int64_t kCatchUpReportEvery = 256;

using spumora::bridge::EffectAnswer;
using spumora::bridge::EffectDriver;
class FrameQueue {
 public:
  FrameQueue(const LayerSource& layers, const RenderPlan& plan,
             render_options::ProgressDisplay& progress, ClipOutput* clip)
      : layers_(layers),
        plan_(plan),
        progress_(progress),
        clip_(clip),
        frames_(plan.frames),
        written_frames_(plan.frames.size()) {
    std::sort(frames_.begin(), frames_.end());
  }

  // One thread's work on its own instance: frames until none is left or the render halts, then
  // a share of the deflate of the frames other threads still write, until every thread is done.
  void Work(EffectDriver& instance) {
    ++working_;
    RenderFramesOn(instance);
    --working_;
    imageio::HelpWithBands([this] { return working_.load() > 0; });
  }

  std::optional<RenderFailure> failure() const { return failure_; }
  size_t written() const { return written_.load(); }
  // In increasing order.
  std::vector<int32_t> missing() const { return written_frames_.Missing(frames_); }

 private:
  void RenderFramesOn(EffectDriver& instance) {
    minihost::RenderOutput out;
    // Frames are taken in increasing order, so once one has failed every frame not yet taken
    // comes after it.
    for (size_t i = next_++; i < frames_.size() && !failed_.load() && !InterruptRequested();
         i = next_++) {
      const int32_t frame = frames_[i];
      try {
        if (!CatchUpTo(instance, i)) return;
        if (RenderOne(instance, i, out)) written_frames_.Wrote(i);
      } catch (const RenderFailure& failure) {
        Fail(failure, i);
      } catch (const std::bad_alloc&) {
        Fail(RenderFailure(kExitOutOfMemory, "out of memory"), i);
      } catch (const std::exception& error) {
        Fail(RenderFailure(kExitEffectFailed,
                           "frame " + std::to_string(frame) + ": " + error.what()),
             i);
      }
    }
  }

  // Whether the frame at place `i` is to stop: after Ctrl-C, or when a frame before it failed.
  // The frames before a failed one finish, so that the outputs hold every frame up to it.
  bool Halted(size_t i) const { return InterruptRequested() || failed_at_.load() < i; }

  // The earliest failure is the one reported.
  void Fail(const RenderFailure& failure, size_t i) {
    std::lock_guard lock(mutex_);
    if (!failure_ || i < failed_at_.load()) {
      failure_ = failure;
      failed_at_.store(i);
    }
    failed_.store(true);
  }

  // False when the render halted on the way.
  bool CatchUpTo(EffectDriver& instance, size_t i) {
    const int32_t frame = frames_[i];
    const EffectAnswer answer = instance.CatchUpTo(
        frame, plan_.settings, plan_.integrated_controls_vary, [&](int64_t done, int64_t total) {
          // A catch-up of a few frames (a thread taking the next frame but one) takes
          // microseconds: "catching up 0/1" would only flicker on the line.
          if (total >= kCatchUpReportEvery && done % kCatchUpReportEvery == 0)
            progress_.CatchingUp(frame, done, total);
          return !Halted(i);
        });
    if (answer.stopped) return false;
    if (!answer.ok()) throw RenderFailure(kExitEffectFailed, AnswerText(answer));
    return true;
  }

  // True when the frame was written.
  bool RenderOne(EffectDriver& instance, size_t i, minihost::RenderOutput& out) {
    const int32_t frame = frames_[i];
    minihost::RenderSettings settings = SettingsAtFrame(plan_, frame);
    settings.on_progress = [this, frame, i](int32_t count, int32_t total) -> PF_Err {
      progress_.BubblesDrawn(frame, count, total);
      return Halted(i) ? kStopAnswer : PF_Err_NONE;
    };
    progress_.FrameStarted(frame);
    const std::shared_ptr<const minihost::World> layer = layers_.LayerOf(frame);
    if (Halted(i)) return false;
    const EffectAnswer answer = instance.Render(frame, *layer, settings, out);
    if (!answer.ok()) {
      if (answer.result == kStopAnswer && Halted(i)) return false;
      throw RenderFailure(kExitEffectFailed, AnswerText(answer));
    }
    const std::string written =
        WriteFrame(plan_, frame, out.world, *layer, clip_, [this, i] { return Halted(i); });
    if (clip_ && written.empty()) return false;  // the render stopped before the clip took it
    progress_.FrameFinished(frame, written);
    ++written_;
    return true;
  }

  const LayerSource& layers_;
  const RenderPlan& plan_;
  render_options::ProgressDisplay& progress_;
  ClipOutput* clip_;
  std::vector<int32_t> frames_;  // in increasing order
  std::atomic<size_t> next_{0};
  std::atomic<int> working_{0};  // threads rendering frames
  std::atomic<bool> failed_{false};
  std::atomic<size_t> failed_at_{SIZE_MAX};  // the place of the earliest failed frame
  std::atomic<size_t> written_{0};
  FramesWritten written_frames_;  // by place in frames_
  std::mutex mutex_;
  std::optional<RenderFailure> failure_;
};

}  // namespace

EffectDrivers InstancesFor(minihost::Host& host, const RenderPlan& plan, int count) {
  EffectDrivers instances;
  for (int i = 0; i < count; ++i) {
    auto instance = std::make_unique<EffectDriver>(host);
    if (const EffectAnswer answer = instance->SetUp(); !answer.ok())
      throw RenderFailure(kExitEffectFailed, AnswerText(answer));
    for (const ControlSetting& control : plan.controls)
      instance->SetParam(control.index, control.value);
    instances.push_back(std::move(instance));
  }
  return instances;
}

void RenderFrames(EffectDrivers& instances, const LayerSource& layers, const RenderPlan& plan,
                  render_options::ProgressDisplay& progress, ClipOutput* clip) {
  FrameQueue work(layers, plan, progress, clip);
  if (instances.size() > 1) {
    // The helpers are started from a thread of their own, so the first frame is rendered (and
    // written) while they start; a helper that cannot be started leaves its frames to the others.
    const std::jthread starter([&] {
      std::vector<std::jthread> helpers;
      try {
        for (size_t i = 1; i < instances.size(); ++i)
          helpers.emplace_back([&, i] { work.Work(*instances[i]); });
      } catch (const std::exception&) {
      }
    });
    work.Work(*instances[0]);
  } else if (!instances.empty()) {
    work.Work(*instances[0]);
  }
  progress.Finish();
  // Out of memory too is a RenderFailure here, so that a clip keeps the frames written.
  if (work.failure()) throw *work.failure();
  if (InterruptRequested()) {
    const size_t written = clip ? size_t(clip->frames_written()) : work.written();
    throw RenderFailure(InterruptStatus(), InterruptName() + "; " + std::to_string(written) +
                                               " of " + std::to_string(plan.frames.size()) +
                                               " frames were written");
  }
  // Every way a frame can be skipped above ends in a failure or an interrupt; this holds the
  // promise should any other path ever skip one.
  if (const std::vector<int32_t> missing = work.missing(); !missing.empty())
    throw RenderFailure(kExitOutputUnwritable, MissingFramesMessage(missing, plan.frames.size()));
}
