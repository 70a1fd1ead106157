// Frames in flight within the memory there is: the renderer estimates a frame's memory and starts
// no more frames at once than fit, saying so in one line (a frame above the limit by itself
// renders alone, said likewise); an allocation that fails anyway ends the render with the
// out-of-memory message, and no partial file is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/renderer/hostile_support.h"

namespace spumora_test {
namespace {

constexpr rlim_t kMegabyte = rlim_t{1} << 20;
// Float metal frames of 3000 x 3000: four cannot run at once within 1.5 GB of address space. (The
// renderer's estimate also counts the layer's area table, which metal's small float boxes no
// longer build.)
const std::vector<std::string> kLargeFrames = {
    "--card",    "3000x3000", "--depth", "32",   "--reflection-type", "metal", "-f", "0-3",
    "--threads", "4",         "-q",      "--yes"};

size_t Frames(const TempFolder& folder) {
  const std::vector<std::string> names = folder.Names();
  return size_t(std::count_if(names.begin(), names.end(), [](const std::string& name) {
    return name.rfind("f_", 0) == 0 && name.size() == 10;
  }));
}

TEST(CliMemory, FewerFramesRenderAtOnceWhenMoreWouldNotFit) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory needs the address space";
  const struct {
    std::string name;
    ChildLimits limits;
    std::vector<std::string> more;
  } cases[] = {
      {"address space", ChildLimits{1536 * kMegabyte}, {}},
      {"--max-memory", ChildLimits{}, {"--max-memory", "1.2G"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::vector<std::string> args = kLargeFrames;
    args.insert(args.end(), c.more.begin(), c.more.end());
    args.insert(args.end(), {"-o", (folder / "f_####.exr").string()});
    LimitedChild render(args, c.limits);
    const Outcome outcome = render.Wait();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("at once instead of 4: a frame needs about"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(Frames(folder), 4u);
  }
}

// A frame larger than the limit on its own is not refused (the estimate is rough): it renders
// alone, and one line says so.
TEST(CliMemory, AFrameAboveTheLimitRendersAloneAndSaysSo) {
  TempFolder folder;
  const Outcome outcome = RunRenderer({"--card", "320x180", "-q", "--max-memory", "1M", "-f", "0-1",
                                       "--threads", "2", "-o", (folder / "f_####.png").string()});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string start = "spumora-render: a frame needs about ";
  const std::string end =
      " MB, more than the 1 MB --max-memory allows; the frames render one at a time, above that "
      "limit\n";
  EXPECT_EQ(outcome.err.rfind(start, 0), 0u) << outcome.err;
  EXPECT_EQ(outcome.err.find(end), outcome.err.size() - end.size()) << outcome.err;
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  EXPECT_EQ(Frames(folder), 2u);
}

TEST(CliMemory, AFrameThatCannotBeAllocatedEndsTheRenderAsOutOfMemory) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory needs the address space";
  TempFolder folder;
  std::vector<std::string> args = kLargeFrames;
  args.insert(args.end(), {"-o", (folder / "f_####.exr").string()});
  // About 180 MB left after the program's own mappings; one frame with its layer takes some 250.
  LimitedChild render(args, ChildLimits{450 * kMegabyte});
  const Outcome outcome = render.Wait();
  EXPECT_NE(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find(" available; the frames render one at a time, and may not fit\n"),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find(": out of memory\n"), std::string::npos) << outcome.err;
  EXPECT_EQ(folder.Names(), std::vector<std::string>{}) << "a partial or temporary file is left";
}

TEST(CliMemory, MemorySizesAreReadWithTheirUnits) {
  TempFolder folder;
  for (const std::string size : {"0", "-1G", "12Q", "G", "1.5.2M"}) {
    const Outcome outcome = RunRenderer(
        {"--card", "64x36", "-q", "--max-memory", size, "-o", (folder / "a.png").string()});
    EXPECT_EQ(outcome.status, 2) << size;
    EXPECT_NE(outcome.err.find("--max-memory: '" + size + "'"), std::string::npos) << outcome.err;
  }
  for (const std::string size : {"8G", "512M", "1.5GB", "800MiB", "123456789"}) {
    const Outcome outcome = RunRenderer(
        {"--card", "64x36", "-q", "--max-memory", size, "-o", (folder / "a.png").string()});
    EXPECT_EQ(outcome.status, 0) << size << ": " << outcome.err;
  }
}

}  // namespace
}  // namespace spumora_test
