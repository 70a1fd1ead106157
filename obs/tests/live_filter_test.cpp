#include "obs/live_filter.h"

#include <gtest/gtest.h>

#include "obs/output_clock.h"

namespace spumora::obs {
namespace {

TEST(OutputClock, CountsFramesOnTheGridFromTheFirstRender) {
  OutputClock clock;
  const bridge::FrameRate rate{60, 1};
  clock.Tick(1.0);  // before the first frame: not counted
  EXPECT_EQ(clock.FrameToRender(rate), 0);
  clock.Tick(float(1.0 / 60.0));
  EXPECT_EQ(clock.FrameToRender(rate), 1);
  clock.Tick(float(3.0 / 60.0));  // OBS fell behind by two frames
  EXPECT_EQ(clock.FrameToRender(rate), 4);
  clock.Tick(-1.0);
  EXPECT_EQ(clock.FrameToRender(rate), 4);
  clock.Restart();
  clock.Tick(0.5);
  EXPECT_EQ(clock.FrameToRender(rate), 0);
}

// OBS's ticks are floats: a long run of them at NTSC rates still lands on whole frames.
TEST(OutputClock, FloatTicksStayOnTheirFramesForHours) {
  OutputClock clock;
  const bridge::FrameRate rate{60000, 1001};
  clock.FrameToRender(rate);
  const float tick = float(1001.0 / 60000.0);
  for (int64_t frame = 1; frame <= 60 * 60 * 60 * 3; ++frame) {
    clock.Tick(tick);
    if (frame % 100000 == 0) {
      ASSERT_EQ(clock.FrameToRender(rate), frame);
    }
  }
}

}  // namespace
}  // namespace spumora::obs
