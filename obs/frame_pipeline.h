// The filter's frames rendered on a thread of its own, so that OBS's graphics thread never waits
// for the effect: the graphics thread hands over each picture it read back (or an asynchronous
// source's frame) and takes whatever has finished since. At most one picture waits: a newer one
// takes its place and the older one's frame is left out, as OBS leaves out the frames it cannot
// render in time. Buffers go round: what the thread is done with is kept for the next picture.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "obs/live_filter.h"

namespace spumora::obs {

// A picture for the effect: RGBA, 8 bits, rows of width x 4 bytes.
struct Picture {
  FrameOrder order;
  uint32_t width = 0;
  uint32_t height = 0;
  bool premultiplied = true;
  std::vector<uint8_t> rgba;
};

// A frame the thread rendered: premultiplied RGBA, rows of width x 4 bytes.
struct FinishedFrame {
  int64_t frame = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

class FramePipeline {
 public:
  // `render` runs on the pipeline's thread, one picture at a time, in the order they were handed
  // over; it fills the finished frame's size and pixels and does not throw.
  using Render = std::function<void(const Picture&, FinishedFrame&)>;
  explicit FramePipeline(Render render);
  ~FramePipeline();  // waits for the picture being rendered, if any
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  // A buffer for the next picture's pixels (one the thread is done with, when there is one).
  std::vector<uint8_t> SpareBuffer();
  // Hands `picture` to the thread, in place of one still waiting; false where it replaced one.
  // A picture handed while the thread is still at an earlier one (behind) renders the draft
  // look, where its settings ask for it ("draft look when behind"), until the thread keeps up.
  bool Hand(Picture picture);
  // The newest frame finished since the last call, swapped into `frame` (whose old pixels are kept
  // for later pictures); false, leaving `frame` as it was, when none has finished.
  bool TakeFinished(FinishedFrame& frame);
  // A picture is waiting or being rendered.
  bool Busy();
  // Returns once no picture is waiting or being rendered.
  void WaitUntilIdle();
  // Nothing handed over so far comes out: the waiting picture is dropped, the one being rendered
  // and what finished are discarded.
  void Forget();

 private:
  void Serve();
  void KeepSpare(std::vector<uint8_t> buffer);  // under mutex_

  Render render_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a picture waits, or the pipeline stops
  std::condition_variable idle_;  // nothing waits or renders
  std::optional<Picture> waiting_;
  bool rendering_ = false;
  uint64_t generation_ = 0;  // advanced by Forget
  std::optional<FinishedFrame> finished_;
  std::vector<std::vector<uint8_t>> spare_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is ready
};

}  // namespace spumora::obs
