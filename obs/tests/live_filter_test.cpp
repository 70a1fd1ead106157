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

// A frame that took longer than the output's frame time makes the next one a draft, when the
// option is on; the one after a quick frame is full quality again.
TEST(LiveFilter, DraftsOnlyAfterAFrameThatWasLate) {
  for (const bool draft_when_behind : {true, false}) {
    LiveFilter filter;
    FilterSettings settings = DefaultSettings();
    settings.draft_when_behind = draft_when_behind;
    filter.Update(settings);
    std::vector<uint8_t> picture(32 * 24 * 4, 200), out(picture.size());
    const bridge::FrameRate rate{60, 1};
    const auto render = [&](double frame_seconds) {
      filter.Tick(1.0 / 60.0);
      return filter.Render(Rgba(picture, 32, 24), rate, frame_seconds, Rgba(out, 32, 24));
    };
    EXPECT_FALSE(render(1e-12).draft);  // nothing was late before it; this one is
    const FrameReport after_late = render(10.0);
    EXPECT_TRUE(after_late.rendered);
    EXPECT_EQ(after_late.draft, draft_when_behind);
    EXPECT_FALSE(render(10.0).draft);
  }
}

// The frame numbers follow the ticks, skipped frames included, and a new rate starts at 0.
TEST(LiveFilter, FramesFollowTheTicksAndANewRateStartsAgain) {
  LiveFilter filter;
  std::vector<uint8_t> picture(16 * 8 * 4, 90), out(picture.size());
  const auto render = [&](const bridge::FrameRate& rate) {
    return filter.Render(Rgba(picture, 16, 8), rate, 1.0, Rgba(out, 16, 8)).frame;
  };
  EXPECT_EQ(render({30, 1}), 0);
  filter.Tick(1.0 / 30.0);
  EXPECT_EQ(render({30, 1}), 1);
  filter.Tick(3.0 / 30.0);
  EXPECT_EQ(render({30, 1}), 4);
  filter.Tick(1.0 / 30.0);
  EXPECT_EQ(render({60, 1}), 0);
}

}  // namespace
}  // namespace spumora::obs
