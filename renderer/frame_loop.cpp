#include "renderer/frame_loop.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "renderer/frame_output.h"
#include "renderer/interrupt.h"

namespace {

// What the host answers a progress report with to stop the effect; any non-zero code stops it,
// and the effect passes the code back as its result.
constexpr PF_Err kStopAnswer = 0x53544f50;

class FrameQueue {
 public:
  FrameQueue(const LayerSource& layers, const RenderPlan& plan,
             render_options::ProgressDisplay& progress)
      : layers_(layers), plan_(plan), progress_(progress) {}

  // One thread's work: frames until none is left or the render halts.
  void Work(minihost::Instance& instance) {
    minihost::RenderOutput out;
    for (size_t i = next_++; i < plan_.frames.size() && !Halted(); i = next_++) {
      try {
        RenderOne(instance, plan_.frames[i], out);
      } catch (const RenderFailure& failure) {
        Fail(failure);
      } catch (const std::exception& error) {
        Fail(RenderFailure(kExitEffectFailed,
                           "frame " + std::to_string(plan_.frames[i]) + ": " + error.what()));
      }
    }
  }

  std::optional<RenderFailure> failure() const { return failure_; }
  size_t written() const { return written_.load(); }

 private:
  bool Halted() const { return failed_.load() || InterruptRequested(); }

  void Fail(const RenderFailure& failure) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = failure;
    failed_.store(true);
  }

  void RenderOne(minihost::Instance& instance, int32_t frame, minihost::RenderOutput& out) {
    minihost::RenderSettings settings = SettingsAtFrame(plan_, frame);
    settings.on_progress = [this, frame](int32_t count, int32_t total) -> PF_Err {
      progress_.BubblesDrawn(frame, count, total);
      return Halted() ? kStopAnswer : PF_Err_NONE;
    };
    progress_.FrameStarted(frame);
    const std::shared_ptr<const minihost::World> layer = layers_.LayerOf(frame);
    if (Halted()) return;
    instance.Render(*layer, settings, out);
    if (out.result != PF_Err_NONE) {
      if (out.result == kStopAnswer && Halted()) return;
      std::string message = "the effect answered frame " + std::to_string(frame) + " with error " +
                            std::to_string(out.result);
      if (!out.message.empty()) message += ": " + out.message;
      throw RenderFailure(kExitEffectFailed, message);
    }
    progress_.FrameFinished(frame, WriteFrame(plan_, frame, out.world, *layer));
    ++written_;
  }

  const LayerSource& layers_;
  const RenderPlan& plan_;
  render_options::ProgressDisplay& progress_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> failed_{false};
  std::atomic<size_t> written_{0};
  std::mutex mutex_;
  std::optional<RenderFailure> failure_;
};

}  // namespace

void RenderFrames(minihost::Instance& instance, const LayerSource& layers, const RenderPlan& plan,
                  render_options::ProgressDisplay& progress) {
  FrameQueue queue(layers, plan, progress);
  {
    std::vector<std::jthread> helpers;
    for (int i = 1; i < plan.threads; ++i) helpers.emplace_back([&] { queue.Work(instance); });
    queue.Work(instance);
  }
  progress.Finish();
  if (queue.failure()) throw *queue.failure();
  if (InterruptRequested()) {
    throw RenderFailure(kExitInterrupted, "interrupted; " + std::to_string(queue.written()) +
                                              " of " + std::to_string(plan.frames.size()) +
                                              " frames were written");
  }
}
