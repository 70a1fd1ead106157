// Ctrl-C, SIGTERM or SIGHUP in the middle of a long render: the program stops at the effect's next
// progress report, exits with the status a shell gives that signal, keeps every frame it finished
// (each complete and readable) and leaves no temporary file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "imageio/image_io.h"
#include "tests/renderer/cli_support.h"
#include "tests/renderer/temp_folder.h"

namespace spumora_test {
namespace {

namespace fs = std::filesystem;

bool HoldsAFrame(const TempFolder& folder) {
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    if (entry.path().extension() == ".png") return true;
  }
  return false;
}

TEST(CliInterrupt, AStopSignalKeepsFinishedFramesAndLeavesNoTemporary) {
  const struct {
    int signal;
    int status;
    std::string summary;
  } cases[] = {
      {SIGINT, 130, "spumora-render: interrupted; "},
      {SIGTERM, 143, "spumora-render: interrupted by SIGTERM; "},
      {SIGHUP, 129, "spumora-render: interrupted by SIGHUP; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    TempFolder folder;
    Child render(RendererCommand({"--card", "1280x720", "--bubble-amount", "3000", "--threads", "2",
                                  "-f", "0-999", "-o", (folder / "f_####.png").string()}));
    // Stopped once the first frame is on disk, so that frames are both finished and in flight.
    for (int wait = 0; wait < 6000 && !HoldsAFrame(folder); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(HoldsAFrame(folder));
    render.Signal(c.signal);
    const Outcome outcome = render.Wait();
    EXPECT_EQ(outcome.status, c.status) << outcome.err;

    int frames = 0;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      const std::string name = entry.path().filename().string();
      SCOPED_TRACE(name);
      ASSERT_EQ(entry.path().extension(), ".png");
      ASSERT_NE(name.front(), '.');
      const imageio::Image frame = imageio::ReadImage(entry.path());
      EXPECT_EQ(frame.width, 1280);
      EXPECT_EQ(frame.height, 720);
      ++frames;
    }
    EXPECT_GE(frames, 1);
    EXPECT_LT(frames, 1000);
    // The summary is the last line, after the progress lines.
    const std::string summary =
        c.summary + std::to_string(frames) + " of 1000 frames were written\n";
    ASSERT_GE(outcome.err.size(), summary.size()) << outcome.err;
    EXPECT_EQ(outcome.err.substr(outcome.err.size() - summary.size()), summary) << outcome.err;
  }
}

}  // namespace
}  // namespace spumora_test
