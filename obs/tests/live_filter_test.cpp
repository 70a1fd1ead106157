#include "obs/live_filter.h"

#include <gtest/gtest.h>

#include <vector>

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

bridge::PixelView Rgba(std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
  return bridge::PixelView{pixels.data(), ptrdiff_t(width) * 4, width, height};
}

// A frame renders with what its order holds: its number and the draft look it was given.
TEST(LiveFilter, RendersTheOrderItIsGiven) {
  LiveFilter filter;
  std::vector<uint8_t> picture(32 * 24 * 4, 200), out(picture.size());
  FrameOrder order = filter.Order({60, 1});
  order.frame = 7;
  for (const bool draft : {true, false}) {
    order.draft = draft;
    const FrameReport report = filter.Render(Rgba(picture, 32, 24), order, Rgba(out, 32, 24));
    EXPECT_TRUE(report.rendered);
    EXPECT_EQ(report.frame, order.frame);
    EXPECT_EQ(report.draft, draft);
    ++order.frame;
  }
}

// The frame numbers follow the ticks, skipped frames included, and a new rate starts at 0.
TEST(LiveFilter, FramesFollowTheTicksAndANewRateStartsAgain) {
  LiveFilter filter;
  EXPECT_EQ(filter.Order({30, 1}).frame, 0);
  filter.Tick(1.0 / 30.0);
  EXPECT_EQ(filter.Order({30, 1}).frame, 1);
  filter.Tick(3.0 / 30.0);
  EXPECT_EQ(filter.Order({30, 1}).frame, 4);
  filter.Tick(1.0 / 30.0);
  EXPECT_EQ(filter.Order({60, 1}).frame, 0);
}

}  // namespace
}  // namespace spumora::obs
