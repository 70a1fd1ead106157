// Output places made to hurt: folders the program cannot write in, patterns that would be printf
// directives, files that outgrow their limit and a disk that fills up mid-run. Each ends the run
// with its status and a message naming the place; no temporary file remains, and the frames
// written before the failure are whole.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/renderer/crafted_files.h"
#include "tests/renderer/hostile_support.h"

namespace spumora_test {
namespace {

namespace fs = std::filesystem;

TEST(HostilePlaces, UnwritableFoldersAndPrintfPatternsAreRefusedWithTheirStatus) {
  struct Case {
    std::string output;
    int status;
    std::string words;
  };
  // As root, permissions stop nothing; the kernel's own folders and a path through a regular
  // file still do.
  const Case cases[] = {
      {"/proc/self/spumora_#.png", 4, "cannot write '/proc/self/spumora_0.png'"},
      {"/sys/kernel/spumora_#.png", 4, "cannot write '/sys/kernel/spumora_0.png'"},
      {"/proc/version/spumora_#.tif", 4, "cannot write '/proc/version/spumora_0.tif'"},
      {"{}/f_%s.png", 2, "% directive"},
      {"{}/f_%n.png", 2, "% directive"},
      {"{}/f_%x%n.exr", 2, "% directive"},
      {"{}/f_%1$s.png", 2, "% directive"},
      {"{}/f_%04d_%s.png", 2, "% directive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    TempFolder folder;
    std::string output = c.output;
    if (output.rfind("{}", 0) == 0) output.replace(0, 2, folder.path().string());
    const Outcome outcome =
        RunRenderer({"--card", "32x18", "--quiet", "--threads", "1", "-f", "0-1", "-o", output});
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.words), std::string::npos) << outcome.err;
    EXPECT_EQ(NamesBelow(folder.path()), std::vector<std::string>{});
  }
}

// Frame 0 has no bubbles and makes a tiny file; the frames after it are full of them.
std::vector<std::string> GrowingFrames(const fs::path& folder) {
  return {"--card",
          "160x90",
          "--quiet",
          "--threads",
          "1",
          "--bubble-amount",
          "0:0,4:400",
          "-f",
          "0-3",
          "-o",
          (folder / "f_#.png").string()};
}

void ExpectWrittenFramesWhole(const TempFolder& limited, const std::vector<std::string>& frames) {
  TempFolder free;
  ASSERT_EQ(RunRenderer(GrowingFrames(free.path())).status, 0);
  EXPECT_EQ(NamesBelow(limited.path()), frames) << "no temporary, no later frame";
  for (const std::string& frame : frames) {
    EXPECT_EQ(ReadBytes(limited / frame), ReadBytes(free / frame)) << frame;
  }
}

TEST(HostilePlaces, AFileOverItsSizeLimitStopsTheRunKeepingTheFramesBefore) {
  TempFolder folder;
  const Outcome outcome =
      RunLimited(GrowingFrames(folder.path()), ChildLimits{RLIM_INFINITY, 16 * 1024});
  EXPECT_EQ(outcome.status, 4) << outcome.err;
  EXPECT_NE(outcome.err.find("cannot write '" + (folder / "f_1.png").string() + "'"),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find(std::strerror(EFBIG)), std::string::npos) << outcome.err;
  ExpectWrittenFramesWhole(folder, {"f_0.png"});
}

// A small memory file system mounted for the test, unmounted when it ends.
class TinyDisk {
 public:
  explicit TinyDisk(const fs::path& where, size_t bytes) : where_(where) {
    fs::create_directories(where);
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = mount("spumora-test", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
    error_ = errno;
  }
  TinyDisk(const TinyDisk&) = delete;
  TinyDisk& operator=(const TinyDisk&) = delete;
  ~TinyDisk() {
    if (mounted_) umount(where_.c_str());
  }
  bool mounted() const { return mounted_; }
  int error() const { return error_; }

 private:
  fs::path where_;
  bool mounted_ = false;
  int error_ = 0;
};

TEST(HostilePlaces, AFullDiskStopsTheRunKeepingTheFramesBefore) {
  TempFolder folder;
  TinyDisk disk(folder.path(), 64 * 1024);  // room for the tiny frame and one full one
  if (!disk.mounted())
    GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(disk.error());
  const Outcome outcome = RunRenderer(GrowingFrames(folder.path()));
  EXPECT_EQ(outcome.status, 4) << outcome.err;
  EXPECT_NE(outcome.err.find("cannot write '" + (folder / "f_2.png").string() + "'"),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find(std::strerror(ENOSPC)), std::string::npos) << outcome.err;
  ExpectWrittenFramesWhole(folder, {"f_0.png", "f_1.png"});
}

}  // namespace
}  // namespace spumora_test
