// The filter's thread apart from OBS: pictures come out in order, a newer picture takes the place
// of one still waiting, a picture handed while the thread is behind renders the draft look where
// asked, and what was in flight is discarded on Forget. The render call is held at a gate the
// test opens, so nothing depends on timing.
#include "obs/frame_pipeline.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace spumora::obs {
namespace {

// Holds each render until the test lets one through; remembers what rendered.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  int let_through = 0;
  std::vector<std::pair<int64_t, bool>> rendered;  // frame, draft

  void Render(const Picture& picture, FinishedFrame& frame) {
    std::unique_lock lock(mutex);
    ++started;
    changed.notify_all();
    changed.wait(lock, [&] { return let_through > 0; });
    --let_through;
    rendered.push_back({picture.order.frame, picture.order.draft});
    frame.width = picture.width;
    frame.height = picture.height;
    frame.rgba.assign(picture.rgba.begin(), picture.rgba.end());
  }
  void WaitForStart(int count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started >= count; });
  }
  void LetOneThrough() {
    std::lock_guard lock(mutex);
    ++let_through;
    changed.notify_all();
  }
};

Picture PictureOf(int64_t frame, bool draft_when_behind = true) {
  Picture picture;
  picture.order.frame = frame;
  picture.order.settings.draft_when_behind = draft_when_behind;
  picture.width = 1;
  picture.height = 1;
  picture.rgba = {uint8_t(frame), 0, 0, 255};
  return picture;
}

TEST(FramePipeline, ANewerPictureTakesTheWaitingOnesPlaceAndDraftsWhileBehind) {
  Gate gate;
  FramePipeline pipeline([&](const Picture& p, FinishedFrame& f) { gate.Render(p, f); });
  FinishedFrame frame;
  EXPECT_FALSE(pipeline.TakeFinished(frame));
  EXPECT_TRUE(pipeline.Hand(PictureOf(0)));
  gate.WaitForStart(1);
  EXPECT_TRUE(pipeline.Busy());
  EXPECT_TRUE(pipeline.Hand(PictureOf(1)));   // waits behind frame 0
  EXPECT_FALSE(pipeline.Hand(PictureOf(2)));  // takes frame 1's place
  gate.LetOneThrough();
  gate.WaitForStart(2);
  EXPECT_TRUE(pipeline.TakeFinished(frame));
  EXPECT_EQ(frame.frame, 0);
  EXPECT_EQ(frame.rgba[0], 0);
  EXPECT_FALSE(pipeline.TakeFinished(frame));  // nothing new since
  gate.LetOneThrough();
  pipeline.WaitUntilIdle();
  EXPECT_FALSE(pipeline.Busy());
  EXPECT_TRUE(pipeline.TakeFinished(frame));
  EXPECT_EQ(frame.frame, 2);
  EXPECT_EQ(frame.rgba[0], 2);
  // Handed while idle: full quality; without the option: full quality even while behind.
  gate.LetOneThrough();
  EXPECT_TRUE(pipeline.Hand(PictureOf(3)));
  pipeline.WaitUntilIdle();
  gate.WaitForStart(3);
  EXPECT_TRUE(pipeline.Hand(PictureOf(4)));
  gate.WaitForStart(4);
  EXPECT_TRUE(pipeline.Hand(PictureOf(5, false)));
  gate.LetOneThrough();
  gate.LetOneThrough();
  pipeline.WaitUntilIdle();
  const std::vector<std::pair<int64_t, bool>> expected = {
      {0, false}, {2, true}, {3, false}, {4, false}, {5, false}};
  EXPECT_EQ(gate.rendered, expected);
  EXPECT_TRUE(pipeline.TakeFinished(frame));
  EXPECT_EQ(frame.frame, 5);  // the newest of those finished since the last take
}

TEST(FramePipeline, ForgetDiscardsWhatWasInFlight) {
  Gate gate;
  FramePipeline pipeline([&](const Picture& p, FinishedFrame& f) { gate.Render(p, f); });
  EXPECT_TRUE(pipeline.Hand(PictureOf(0)));
  gate.WaitForStart(1);
  EXPECT_TRUE(pipeline.Hand(PictureOf(1)));
  pipeline.Forget();  // frame 0 is rendering, frame 1 waits
  gate.LetOneThrough();
  pipeline.WaitUntilIdle();
  FinishedFrame frame;
  EXPECT_FALSE(pipeline.TakeFinished(frame));
  EXPECT_EQ(gate.started, 1);  // frame 1 never rendered
  gate.LetOneThrough();
  EXPECT_TRUE(pipeline.Hand(PictureOf(2)));
  pipeline.WaitUntilIdle();
  EXPECT_TRUE(pipeline.TakeFinished(frame));
  EXPECT_EQ(frame.frame, 2);
}

}  // namespace
}  // namespace spumora::obs
