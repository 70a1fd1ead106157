// A long run as a render farm gives one: two thousand frames of a small layer on eight threads,
// with the program's resident size watched while it runs. Whatever a frame leaves behind would
// pile up over the run; the size after the first hundred frames must stay within a tenth of the
// size at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/renderer/hostile_support.h"

namespace spumora_test {
namespace {

constexpr int kFrames = 2000;
constexpr int kSettledAfter = 100;

// The resident size in kB, or nothing once the process has gone.
std::optional<long> ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return std::nullopt;
}

// Without --quiet and with its messages going to a file, the program writes a line for each
// frame it finishes.
int FramesFinished(const std::string& messages) {
  return int(std::count(messages.begin(), messages.end(), '\n'));
}

TEST(LongRun, MemoryStaysFlatOverTwoThousandFramesOnEightThreads) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's own bookkeeping grows with the run";
  TempFolder folder;
  LimitedChild render({"--card", "96x54", "--threads", "8", "--shutter-angle", "90", "-f",
                       "0-" + std::to_string(kFrames - 1), "-o", (folder / "f_####.png").string()},
                      ChildLimits{});
  std::optional<long> settled, last;
  int last_at = 0;
  for (;;) {
    const int finished = FramesFinished(render.ErrSoFar());
    const std::optional<long> now = ResidentKilobytes(render.pid());
    if (!now || finished >= kFrames) break;
    if (finished >= kSettledAfter && !settled) settled = now;
    if (settled) {
      last = now;
      last_at = finished;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const Outcome outcome = render.Wait();
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(FramesFinished(outcome.err), kFrames);
  EXPECT_EQ(folder.Names().size(), size_t(kFrames));
  ASSERT_TRUE(settled && last) << "the run ended before it could be watched";
  EXPECT_GE(last_at, kFrames * 9 / 10) << "the last look came too early";
  EXPECT_LE(*last, *settled * 11 / 10) << "kB after " << kSettledAfter << " frames: " << *settled;
  EXPECT_GE(*last, *settled * 9 / 10) << "kB after " << kSettledAfter << " frames: " << *settled;
}

}  // namespace
}  // namespace spumora_test
