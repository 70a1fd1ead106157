// The Windows build renders what the Linux build renders: the same command lines, run by the
// Linux spumora-render and by spumora-render.exe with the real Spumora.aex under Wine, must give
// the effect's output byte for byte (the raw output file) and the same decoded pixels in the
// files users get (8 and 16-bit PNG, float TIFF). Exits 77, reported as skipped, without a
// Windows build or Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "renderer/imageio/image_io.h"
#include "tests/renderer/cli_support.h"
#include "tests/renderer/temp_folder.h"

namespace spumora_test {
namespace {

namespace fs = std::filesystem;

const fs::path kWine = "/usr/lib/wine/wine64";
const fs::path kWindowsRender = fs::path(SPUMORA_WINDOWS_BUILD_DIR) / "spumora-render.exe";
const fs::path kWindowsModule = fs::path(SPUMORA_WINDOWS_BUILD_DIR) / "Spumora.aex";

// Animated controls, so that the frames exercise the time integrals and the wobble's cosine. One
// thread: with animated speed the effect's cache makes a frame depend on the frame rendered
// before it, and the order of frames on several threads is not fixed.
const std::vector<std::string> kScene = {"--card",   "160x90",
                                         "--quiet",  "--threads",
                                         "1",        "-f",
                                         "0-2",      "--bubble-amount",
                                         "80",       "--bubble-size",
                                         "3",        "--bubble-speed",
                                         "0:1,2:6",  "--wobble-amplitude",
                                         "25",       "--wobble-frequency",
                                         "0:0.5,2:3"};
const std::vector<int> kFrames = {0, 1, 2};

// Both programs run in `folder` with relative names, which mean the same files to both.
Outcome RunIn(const TempFolder& folder, std::vector<std::string> command) {
  return Child(command, folder.path()).Wait();
}

void ExpectSameFile(const TempFolder& folder, const std::string& a, const std::string& b) {
  const std::string left = FileText(folder / a), right = FileText(folder / b);
  ASSERT_FALSE(left.empty()) << a;
  EXPECT_TRUE(left == right) << a << " and " << b << " differ";
}

void ExpectSamePixels(const TempFolder& folder, const std::string& a, const std::string& b) {
  const imageio::Image left = imageio::ReadImage(folder / a),
                       right = imageio::ReadImage(folder / b);
  EXPECT_EQ(left.sample(), right.sample()) << a;
  EXPECT_EQ(left.width, right.width) << a;
  EXPECT_EQ(left.height, right.height) << a;
  EXPECT_TRUE(left.samples == right.samples) << a << " and " << b << " hold different pixels";
}

TEST(WineParity, WindowsRendersTheSamePixelsAsLinux) {
  for (const std::string depth : {"8", "16", "32"}) {
    for (const std::string reflection : {"liquid", "metal"}) {
      for (const std::string shutter : {"0", "240"}) {
        SCOPED_TRACE(depth + " bits, " + reflection + ", shutter " + shutter);
        TempFolder folder;
        std::vector<std::string> args = kScene;
        args.insert(args.end(), {"--depth", depth, "--reflection-type", reflection,
                                 "--shutter-angle", shutter});
        const std::string image = depth == "32" ? ".tif" : ".png";
        for (const std::string side : {"linux", "windows"}) {
          std::vector<std::string> command = {side == "linux" ? SPUMORA_RENDER_PATH
                                                              : kWine.string()};
          if (side == "windows") command.push_back(kWindowsRender.string());
          command.insert(command.end(), args.begin(), args.end());
          command.insert(command.end(),
                         {"--raw-output", side + "_#.raw", "-o", side + "_#" + image});
          const Outcome outcome = RunIn(folder, command);
          ASSERT_EQ(outcome.status, 0) << side << ": " << outcome.err;
        }
        if (depth == "32") {
          // Float frames as PNG too: the Windows build's own 16-bit PNG writer.
          for (const std::string side : {"linux", "windows"}) {
            std::vector<std::string> command = {side == "linux" ? SPUMORA_RENDER_PATH
                                                                : kWine.string()};
            if (side == "windows") command.push_back(kWindowsRender.string());
            command.insert(command.end(), args.begin(), args.end());
            command.insert(command.end(), {"-o", side + "_#.png", "--background", "input"});
            const Outcome outcome = RunIn(folder, command);
            ASSERT_EQ(outcome.status, 0) << side << ": " << outcome.err;
          }
        }
        for (const int frame : kFrames) {
          const std::string n = std::to_string(frame);
          ExpectSameFile(folder, "linux_" + n + ".raw", "windows_" + n + ".raw");
          ExpectSamePixels(folder, "linux_" + n + image, "windows_" + n + image);
          if (depth == "32")
            ExpectSamePixels(folder, "linux_" + n + ".png", "windows_" + n + ".png");
        }
      }
    }
  }
}

}  // namespace
}  // namespace spumora_test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  namespace fs = std::filesystem;
  for (const fs::path& needed :
       {spumora_test::kWindowsRender, spumora_test::kWindowsModule, spumora_test::kWine}) {
    if (!fs::exists(needed)) {
      std::cout << "skipped: " << needed.string()
                << " is missing; build the windows preset (cmake --preset windows && cmake --build "
                   "--preset "
                   "windows) and install wine64\n";
      return 77;
    }
  }
  // A prefix of our own in the build tree, so nothing touches the user's home; no Mono or Gecko
  // prompts on its first start; Wine's own chatter off.
  fs::create_directories(SPUMORA_WINE_PREFIX);
  setenv("WINEPREFIX", fs::absolute(SPUMORA_WINE_PREFIX).c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  return RUN_ALL_TESTS();
}
