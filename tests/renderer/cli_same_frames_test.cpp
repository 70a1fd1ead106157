// Every frame the renderer writes has the pixels of one in-order pass from frame 0, with every
// control animated (and with the integrated ones constant, where the effect's own integration
// from time 0 stands in for catch-up): whatever --threads is, whichever frames a command asks for
// (chunks, sparse and unordered lists, one frame alone, frames before 0), on either render path. A
// frame far from 0 needs a long catch-up, which is refused without --yes when nobody can be asked,
// and Ctrl-C stops it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/renderer/cli_support.h"
#include "tests/renderer/temp_folder.h"

namespace spumora_test {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kFrames = 30;

// Bubble Amount is exactly 0 at frame 10, where the effect leaves its cache alone; speed and
// frequency bend, so that a frame integrated from time 0 differs from the pass's.
const std::vector<std::string> kEveryControlAnimated = {"--card",
                                                        "160x90",
                                                        "--quiet",
                                                        "--bubble-amount",
                                                        "0:40,10:0,20:90",
                                                        "--bubble-speed",
                                                        "0:0.5,12:3,29:-1.5",
                                                        "--wobble-amplitude",
                                                        "0:4,29:30",
                                                        "--wobble-frequency",
                                                        "0:0.25,15:2.5,29:1",
                                                        "--bubble-size",
                                                        "0:2,29:5",
                                                        "--reflection-type",
                                                        "0:liquid,14:metal",
                                                        "--shading-type",
                                                        "0:none,9:darken,19:fade-outwards"};

std::string FrameName(int32_t frame) {
  const std::string digits = std::to_string(frame < 0 ? -frame : frame);
  return std::string("r_") + (frame < 0 ? "-" : "") + std::string(4 - digits.size(), '0') + digits +
         ".raw";
}

// The integrated controls constant, the others animated (Bubble Amount through 0 again): frames
// integrated from time 0 by the effect have the pass's sums, which the renderer relies on.
const std::vector<std::string> kSpeedAndFrequencyConstant = {"--card",
                                                             "160x90",
                                                             "--quiet",
                                                             "--bubble-amount",
                                                             "0:40,10:0,20:90",
                                                             "--bubble-speed",
                                                             "2.5",
                                                             "--wobble-amplitude",
                                                             "0:4,29:30",
                                                             "--wobble-frequency",
                                                             "1.5",
                                                             "--bubble-size",
                                                             "0:2,29:5",
                                                             "--shading-type",
                                                             "0:none,19:darken"};

// Renders `frames` into `folder` with the scene and `more`, as raw worlds to compare exactly.
void Render(const fs::path& folder, const std::string& frames, std::vector<std::string> more,
            const std::vector<std::string>& scene = kEveryControlAnimated) {
  std::vector<std::string> args = scene;
  args.insert(args.end(), more.begin(), more.end());
  args.insert(args.end(), {"-f", frames, "--raw-output", (folder / "r_####.raw").string()});
  RenderOrFail(args);
}

template <class T>
std::vector<T> Join(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The pass: frames 0 to 29 by one process on one thread.
void RenderPass(const fs::path& folder, const std::vector<std::string>& settings,
                const std::vector<std::string>& scene = kEveryControlAnimated) {
  Render(folder, "0-" + std::to_string(kFrames - 1), Join(settings, {"--threads", "1"}), scene);
}

// Each of `expected` is in `folder` and equals the pass's frame of the same number.
void ExpectPassFrames(const fs::path& pass, const fs::path& folder,
                      const std::vector<int32_t>& expected) {
  for (const int32_t frame : expected) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const fs::path file = folder / FrameName(frame);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_TRUE(FileText(file) == FileText(pass / FrameName(frame)));
  }
}

std::vector<int32_t> Range(int32_t first, int32_t last, int32_t step = 1) {
  std::vector<int32_t> frames;
  for (int32_t f = first; f <= last; f += step) frames.push_back(f);
  return frames;
}

TEST(CliSameFrames, ThreadsChunksListsAndSingleFramesAllGiveThePassFrames) {
  TempFolder pass;
  RenderPass(pass.path(), {});
  const struct {
    std::string name;
    std::vector<std::pair<std::string, std::string>> commands;  // frames, threads
    std::vector<int32_t> frames;
  } cases[] = {
      {"the whole range on many threads", {{"0-29", "4"}, {"0-29", "7"}}, Range(0, 29)},
      {"three chunks", {{"0-9", "2"}, {"10-19", "3"}, {"20-29", "2"}}, Range(0, 29)},
      {"every fourth frame", {{"3-29x4", "3"}}, Range(3, 29, 4)},
      {"an unordered list", {{"27,5,13,6", "2"}}, {27, 5, 13, 6}},
      {"single frames", {{"17", "1"}, {"11", "1"}, {"29", "4"}}, {17, 11, 29}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    for (const auto& [frames, threads] : c.commands)
      Render(folder.path(), frames, {"--threads", threads});
    ExpectPassFrames(pass.path(), folder.path(), c.frames);
  }
}

// The look controls animated as well (Seed stepping, the region narrowing, the tint and the
// rim rising): frames stay those of the pass whatever the order, chunks and threads.
TEST(CliSameFrames, WithTheLookControlsAnimatedTheFramesAreThePassFrames) {
  const std::vector<std::string> scene =
      Join(kEveryControlAnimated,
           {"--seed", "0:0,14:9,15:9", "--size-variation", "0:0,29:1", "--wobble-variation",
            "0:1,29:0.2", "--tint-amount", "0:0,29:0.8", "--tint-red", "0:1,29:0.2",
            "--rim-highlight", "0:0.3,29:1", "--rim-angle", "0:0,29:300", "--emitter-left",
            "0:0,29:0.3", "--emitter-bottom", "0:1,29:0.6"});
  TempFolder pass;
  RenderPass(pass.path(), {}, scene);
  TempFolder folder;
  Render(folder.path(), "20-29", {"--threads", "3"}, scene);
  Render(folder.path(), "0-9", {"--threads", "2"}, scene);
  Render(folder.path(), "17,11,13", {"--threads", "2"}, scene);
  ExpectPassFrames(pass.path(), folder.path(),
                   Join(Join(Range(20, 29), Range(0, 9)), {17, 11, 13}));
}

TEST(CliSameFrames, TheSameHoldsOnThePlainPathAndAtOtherRatesResolutionsAndPixels) {
  const std::vector<std::string> settings[] = {
      {"--legacy"},
      {"--fps", "29.97", "--resolution", "half", "--pixel-aspect", "2/1", "--depth", "16"},
      {"--legacy", "--depth", "32", "--shutter-angle", "180", "--fps", "29.97"},
  };
  for (const auto& s : settings) {
    SCOPED_TRACE(s.size() > 1 ? s[1] : s[0]);
    TempFolder pass;
    RenderPass(pass.path(), s);
    TempFolder folder;
    Render(folder.path(), "12-20", Join(s, {"--threads", "3"}));
    Render(folder.path(), "2-29x9", Join(s, {"--threads", "2"}));
    ExpectPassFrames(pass.path(), folder.path(), Join(Range(12, 20), Range(2, 29, 9)));
  }
}

TEST(CliSameFrames, WithSpeedAndFrequencyConstantFramesIntegratedFromZeroAreThePassFrames) {
  TempFolder pass;
  RenderPass(pass.path(), {}, kSpeedAndFrequencyConstant);
  TempFolder folder;
  for (const char* frames : {"17", "11", "25-29"})
    Render(folder.path(), frames, {"--threads", "1"}, kSpeedAndFrequencyConstant);
  Render(folder.path(), "0-24", {"--threads", "5"}, kSpeedAndFrequencyConstant);
  ExpectPassFrames(pass.path(), folder.path(), Range(0, 29));
}

TEST(CliSameFrames, FramesBeforeZeroDrawNothingAndLeaveTheFramesAfterThemAlone) {
  TempFolder pass;
  RenderPass(pass.path(), {});
  TempFolder folder;
  Render(folder.path(), "-3-8", {"--threads", "3"});
  ExpectPassFrames(pass.path(), folder.path(), Range(0, 8));
  const minihost::World before = ReadRawWorld(folder / FrameName(-2));
  ASSERT_FALSE(before.empty());
  const std::string bytes = FileText(folder / FrameName(-2));
  const std::string rows = bytes.substr(bytes.find('\n') + 1);
  EXPECT_EQ(rows, std::string(rows.size(), '\0'));
}

TEST(CliCatchUp, AFarFrameWithoutYesIsRefusedWithTheEstimateBeforeAnythingRenders) {
  TempFolder folder;
  const Outcome outcome = RunRenderer({"--card", "64x36", "-q", "--bubble-speed", "0:1,10:2", "-f",
                                       "100000000", "-o", (folder / "far.png").string()});
  EXPECT_EQ(outcome.status, 2) << outcome.err;
  EXPECT_NE(outcome.err.find("100000000 frames before"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("of catch-up"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("--yes"), std::string::npos) << outcome.err;
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(CliCatchUp, CtrlCStopsALongCatchUpAndWritesNothing) {
  TempFolder folder;
  Child render(RendererCommand({"--card", "64x36", "--yes", "--wobble-frequency", "0:1,10:2", "-f",
                                "100000000", "-o", (folder / "far.png").string()}));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  render.Interrupt();
  const auto interrupted = std::chrono::steady_clock::now();
  const Outcome outcome = render.Wait();
  EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(5));
  EXPECT_EQ(outcome.status, 130) << outcome.err;
  EXPECT_NE(outcome.err.find("going on (--yes)"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("0 of 1 frames were written"), std::string::npos) << outcome.err;
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace
}  // namespace spumora_test
