// The progress display's words, and what each mode shows as frames report and finish.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "renderer/options/progress_display.h"
#include "renderer/options/progress_text.h"

namespace render_options {
namespace {

// Checks the progress words by themselves, then the display that prints them, one mode at a time.
// Most display tests use DisplayFixture, which hands ProgressDisplay a clock that reads now and a
// sink that appends to output, so a test moves time by hand, reports frame events and looks at
// what was written. The last test leaves the clock argument out and reports frames from several
// threads at once.
TEST(ProgressTextTest, FormatsDurations) {
  const std::pair<double, std::string> cases[] = {
      {0, "0:00"},     {59.4, "0:59"},    {59.6, "1:00"},    {61, "1:01"},
      {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {-3, "0:00"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatDuration(seconds), text) << seconds;
}

TEST(ProgressTextTest, ProgressLineGrowsAsFactsArrive) {
  ProgressSnapshot snapshot;
  snapshot.frames_total = 48;
  EXPECT_EQ(FormatProgressLine(snapshot), "0/48 frames");
  snapshot.has_current = true;
  snapshot.current_frame = 12;
  snapshot.bubbles_done = 65;
  snapshot.bubbles_total = 200;
  // Time has passed but no frame is done, so there is nothing to work a rate from, and the line
  // must show neither a rate nor a time left.
  snapshot.elapsed_seconds = 3;
  EXPECT_EQ(FormatProgressLine(snapshot), "0/48 frames | frame 12: bubble 65/200");
  snapshot.frames_done = 3;
  // 3 frames in 1.2 s make 2.5 fps, and the 45 frames still to do take 45 / 2.5 = 18 s.
  snapshot.elapsed_seconds = 1.2;
  EXPECT_EQ(FormatProgressLine(snapshot),
            "3/48 frames | frame 12: bubble 65/200 | 2.5 fps | 0:18 left");
}

TEST(ProgressTextTest, FinishedFrameLineNamesFrameCountFileAndTime) {
  EXPECT_EQ(FormatFinishedFrame(12, 3, 48, "out/liquid_0012.png", 0.421),
            "frame 12 (3/48): 'out/liquid_0012.png' in 0.42 s");
  EXPECT_EQ(FormatFinishedFrame(-4, 1, 1, "a.exr", 12.005), "frame -4 (1/1): 'a.exr' in 12.01 s");
}

// A display whose clock the test moves and whose output it keeps.
struct DisplayFixture {
  explicit DisplayFixture(ProgressMode mode, int frames)
      : display(
            mode, frames, [this](std::string_view text) { output += text; },
            [this] { return now; }) {}
  // This and output must stay declared before display: members are built in declaration order and
  // destroyed in reverse, so both exist for as long as the display can call the lambdas that use
  // them.
  double now = 100.0;
  std::string output;
  ProgressDisplay display;
};

TEST(ProgressDisplayTest, LinesModePrintsOneLinePerFinishedFrameOnly) {
  DisplayFixture f(ProgressMode::kLines, 2);
  f.display.FrameStarted(5);
  f.display.BubblesDrawn(5, 1, 10);
  // The frame started at 100.0, so this gives the 1.50 s in the line. The bubble report and Finish
  // must add nothing to it.
  f.now = 101.5;
  f.display.FrameFinished(5, "a_0005.png");
  f.display.Finish();
  EXPECT_EQ(f.output, "frame 5 (1/2): 'a_0005.png' in 1.50 s\n");
}

TEST(ProgressDisplayTest, QuietModeShowsNothing) {
  DisplayFixture f(ProgressMode::kQuiet, 1);
  f.display.FrameStarted(0);
  f.display.BubblesDrawn(0, 1, 10);
  f.display.FrameFinished(0, "a.png");
  f.display.Finish();
  EXPECT_EQ(f.output, "");
}

TEST(ProgressDisplayTest, TerminalModeRedrawsOneLineInPlace) {
  DisplayFixture f(ProgressMode::kTerminal, 2);
  f.display.FrameStarted(7);
  f.display.BubblesDrawn(7, 1, 100);
  EXPECT_EQ(f.output, "\r0/2 frames | frame 7: bubble 1/100");
  f.display.BubblesDrawn(7, 33, 100);  // too soon after the last redraw
  EXPECT_EQ(f.output, "\r0/2 frames | frame 7: bubble 1/100");
  // Far enough on for a redraw. One frame in 2 s is 0.5 fps, which leaves 2 s for the other one.
  // The line says bubble 33, so the report that was not drawn must still have been recorded.
  f.now = 102.0;
  f.output.clear();
  f.display.FrameFinished(7, "a.png");
  EXPECT_EQ(f.output, "\r1/2 frames | frame 7: bubble 33/100 | 0.5 fps | 0:02 left");
  f.output.clear();
  f.display.Finish();
  EXPECT_EQ(f.output, "\n");
}

TEST(ProgressDisplayTest, CatchUpShowsOnTheFrameLineUntilItsBubblesCome) {
  DisplayFixture f(ProgressMode::kTerminal, 3);
  f.display.CatchingUp(90000, 0, 90000);
  EXPECT_EQ(f.output, "\r0/3 frames | frame 90000: catching up 0/90000");
  // Without this step the next report could come too soon after the last redraw and not be shown.
  f.now += 1;
  f.output.clear();
  f.display.CatchingUp(90000, 2048, 90000);
  EXPECT_EQ(f.output, "\r0/3 frames | frame 90000: catching up 2048/90000");
  f.now += 1;
  f.output.clear();
  f.display.BubblesDrawn(90000, 1, 150);
  // These 40 characters are the carriage return, the 38 of the new line and one space. The space
  // is there because the catch-up line before it was longer and has to be covered.
  EXPECT_EQ(f.output.substr(0, 40), "\r0/3 frames | frame 90000: bubble 1/150 ");

  // Not a frame's line of its own elsewhere.
  DisplayFixture lines(ProgressMode::kLines, 1);
  lines.display.CatchingUp(5, 0, 5);
  DisplayFixture quiet(ProgressMode::kQuiet, 1);
  quiet.display.CatchingUp(5, 0, 5);
  EXPECT_EQ(lines.output + quiet.output, "");
}

TEST(ProgressDisplayTest, TerminalModeCoversALongerEarlierLine) {
  DisplayFixture f(ProgressMode::kTerminal, 1);
  f.display.BubblesDrawn(123456, 1000, 1000);
  // Less one for the carriage return, which takes no room on the terminal.
  const size_t long_line = f.output.size() - 1;
  f.output.clear();
  f.now += 1;
  f.display.BubblesDrawn(1, 1, 9);
  // A carriage return erases nothing, so the shorter line must be filled with spaces to the old
  // width, or the tail of the earlier line would stay visible.
  EXPECT_EQ(f.output.size() - 1, long_line);
  EXPECT_EQ(f.output.substr(0, 32), "\r0/1 frames | frame 1: bubble 1/");
  EXPECT_EQ(f.output.back(), ' ');
}

TEST(ProgressDisplayTest, FramesFinishingOnManyThreadsAreEachCountedOnce) {
  constexpr int kThreads = 8;
  constexpr int kFramesEach = 50;
  std::vector<std::string> lines;
  std::mutex lines_mutex;
  // The sink can be called from whichever thread finishes a frame, so it takes a lock before
  // touching lines.
  ProgressDisplay display(ProgressMode::kLines, kThreads * kFramesEach, [&](std::string_view text) {
    std::lock_guard lock(lines_mutex);
    lines.emplace_back(text);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&display, t] {
      for (int i = 0; i < kFramesEach; ++i) {
        // Gives each thread its own block of 50 frame numbers, thread 2 having 100 to 149, so no
        // frame is reported twice.
        const int32_t frame = t * kFramesEach + i;
        display.FrameStarted(frame);
        display.BubblesDrawn(frame, 1, 2);
        display.FrameFinished(frame, "f.png");
      }
    });
  }
  // All threads must have ended before lines is read below without its lock.
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(lines.size(), size_t(kThreads * kFramesEach));
  std::set<std::string> counts;
  for (const std::string& line : lines) counts.insert(line.substr(line.find('(')));
  EXPECT_EQ(counts.size(), lines.size()) << "two frames were given the same count";
}

}  // namespace
}  // namespace render_options
