// Numbered input sequences: frame f of the render reads the input of frame f + --input-offset;
// every input the render needs is checked before anything is written; a file that goes missing
// during the render stops it with the frames already written kept.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/renderer/cli_support.h"
#include "tests/renderer/crafted_files.h"
#include "tests/renderer/temp_folder.h"

namespace spumora_test {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Plates numbered `first` to `last`: the card rendered under bubbles, so each one differs.
void WritePlates(const TempFolder& folder, const std::string& pattern, int first, int last,
                 const Args& more = {}) {
  // The range becomes one argument, such as "1001-1004", and the frame number fills the pattern,
  // so the plate numbers are the frame numbers of this render.
  Args args = {"--card",
               "96x54",
               "-q",
               "--bubble-amount",
               "300",
               "-f",
               std::to_string(first) + "-" + std::to_string(last),
               "-o",
               (folder / pattern).string()};
  args.insert(args.end(), more.begin(), more.end());
  RenderOrFail(args);
}

// Sorted, so that two listings of the same files compare equal whatever order the folder gives
// them in.
std::vector<std::string> Names(const TempFolder& folder) {
  std::vector<std::string> names = folder.Names();
  std::sort(names.begin(), names.end());
  return names;
}

// With an offset of 1001, frames 0 to 3 read plates 1001 to 1004, so the damaged plate_1003
// belongs to frame 2. Frames 0 and 1 have good inputs: a renderer that checked each input only on
// reaching its frame would already have written out_0000.png and out_0001.png, which the
// comparison of names would show.
TEST(CliSequence, EveryInputIsCheckedBeforeAnythingIsWritten) {
  const struct {
    std::string name;
    // What is done to plate_1003 of the plates 1001-1004 before the render of frames 0-3.
    void (*damage)(const TempFolder&);
    // Each is looked for on its own; their order in the message is not checked.
    std::vector<std::string> words;
  } cases[] = {
      {"missing frame",
       [](const TempFolder& folder) { fs::remove(folder / "plate_1003.png"); },
       {"frame 2", "'", "plate_1003.png", "does not exist", "input frame 1003"}},
      {"size change",
       [](const TempFolder& folder) {
         // Four rows fewer than the other plates. The message compares with the input of the first
         // frame, plate_1001.png.
         RenderOrFail({"--card", "96x50", "-q", "-o", (folder / "plate_1003.png").string()});
       },
       {"frame 2", "plate_1003.png", "is 96x50 pixels", "expected 96x54", "plate_1001.png",
        "(frame 0)"}},
      {"channel change",
       [](const TempFolder& folder) {
         // 54 rows of 96 * 3 bytes: the size matches the other plates, so the missing alpha
         // channel is the only thing to complain about.
         WriteBytes(folder / "plate_1003.png",
                    CraftPng(96, 54, 8, 2, std::vector<Bytes>(54, Bytes(96 * 3, 128))));
       },
       {"frame 2", "plate_1003.png", "has the channels RGB", "expected RGBA", "plate_1001.png"}},
      {"not an image",
       [](const TempFolder& folder) {
         WriteBytes(folder / "plate_1003.png", {1, 2, 3});
       },
       {"frame 2", "plate_1003.png", "not a PNG file"}},
      {"two problems",
       [](const TempFolder& folder) {
         // The first problem is named and the other only counted, as "1 more".
         fs::remove(folder / "plate_1003.png");
         fs::remove(folder / "plate_1004.png");
       },
       {"frame 2", "plate_1003.png", "and 1 more of the 4 frames' inputs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WritePlates(folder, "plate_####.png", 1001, 1004);
    c.damage(folder);
    // Taken after the damage, so a removed plate does not count as a change made by the render.
    const std::vector<std::string> before = Names(folder);
    const Outcome outcome =
        RunRenderer({"-i", (folder / "plate_####.png").string(), "--input-offset", "1001", "-f",
                     "0-3", "-q", "-o", (folder / "out_####.png").string()});
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    for (const std::string& word : c.words)
      EXPECT_NE(outcome.err.find(word), std::string::npos) << word << " in " << outcome.err;
    EXPECT_EQ(Names(folder), before) << "something was written";
  }
}

TEST(CliSequence, OptionsThatCannotBeUsedTogetherAreRefused) {
  TempFolder folder;
  WritePlates(folder, "plate_####.png", 0, 0);
  const std::string still = (folder / "plate_0000.png").string();
  const std::string out = (folder / "o_####.png").string();
  // In the last case frame 647 reads input 2147483647, the largest 32-bit number, and frame 648
  // would go past it. The offset is also refused with a still and with no input at all, where
  // there is no numbering to shift.
  const struct {
    Args args;
    std::string words;
  } cases[] = {
      {{"-i", still, "--input-offset", "3", "-o", out}, "is a single file"},
      {{"--input-offset", "3", "-o", out}, "--input-offset"},
      {{"-i", (folder / "plate_####.png").string(), "--input-offset", "x", "-o", out},
       "is not a whole number"},
      {{"-i", (folder / "plate_%05x.png").string(), "-o", out}, "--input"},
      {{"-i", (folder / "plate_####.png").string(), "--input-offset", "2147483000", "-f", "0-1000",
        "-o", out},
       "outside the frame numbers"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunRenderer(c.args);
    // A command that makes no sense ends with 2; inputs that are missing or do not fit, as in the
    // test above, end with 3.
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_NE(outcome.err.find(c.words), std::string::npos) << outcome.err;
  }
}

// A sequence renders each frame exactly as that frame's file given as a still would, in every
// format and depth and with the options that depend on the layer.
TEST(CliSequence, EachFrameIsTheRenderOfItsOwnInput) {
  const struct {
    std::string plates;  // the pattern and how the plates are written
    Args plate_args;
    Args render_args;
    std::string output;
  } cases[] = {
      {"p_####.png", {}, {"--depth", "8"}, "o_####.png"},
      {"p_####.png", {"--depth", "16"}, {"--depth", "16", "--background", "input"}, "o_####.tif"},
      {"p_%04d.tif", {}, {"--depth", "32", "--resolution", "half"}, "o_####.exr"},
      {"p_####.tif", {"--depth", "16"}, {"--depth", "8", "--region", "10,5,60,40"}, "o_####.png"},
      {"p_####.tif", {"--depth", "32"}, {"--depth", "16", "--pixel-aspect", "2/1"}, "o_####.tif"},
      {"p_####.exr", {"--depth", "32"}, {"--depth", "32", "--background", "input"}, "o_####.exr"},
      {"p_####.exr",
       {"--depth", "32", "--exr-half"},
       {"--depth", "8", "--threads", "3", "--region", "0,0,48,27"},
       "o_####.exr"},
  };
  for (const auto& c : cases) {
    // Index 1 is the depth, so the render arguments of a new case must begin with "--depth" and
    // its value.
    SCOPED_TRACE(c.plates + " " + c.output + " " + c.render_args[1]);
    TempFolder folder;
    WritePlates(folder, c.plates, 7, 9, c.plate_args);
    Args sequence = {
        "-i", (folder / c.plates).string(),           "--input-offset", "7", "-f", "0-2", "-q",
        "-o", (folder / ("seq_" + c.output)).string()};
    sequence.insert(sequence.end(), c.render_args.begin(), c.render_args.end());
    RenderOrFail(sequence);
    for (int frame = 0; frame <= 2; ++frame) {
      // Both "p_####.png" and "p_%04d.tif" are cut to "p_" and the extension, with the number set
      // between them: frame 0 gives p_0007. The fixed "000" holds for one-digit plate numbers
      // only.
      const std::string plate =
          (folder / (c.plates.substr(0, 2) + "000" + std::to_string(frame + 7) +
                     c.plates.substr(c.plates.find('.'))))
              .string();
      ASSERT_TRUE(fs::exists(plate)) << plate;
      // The still is rendered at the same frame number, since the effect changes with time, and
      // without an offset, which a single file does not accept.
      Args still = {"-i",
                    plate,
                    "-f",
                    std::to_string(frame),
                    "-q",
                    "-o",
                    (folder / ("still_" + c.output)).string()};
      still.insert(still.end(), c.render_args.begin(), c.render_args.end());
      RenderOrFail(still);
      const std::string number = "000" + std::to_string(frame);
      // Skips the two characters "o_" and the four "#", so frame 1 of "o_####.tif" becomes
      // "o_0001.tif".
      const std::string name = c.output.substr(0, 2) + number + c.output.substr(6);
      // Whole files are compared, so the encoding must match as well as the pixels.
      EXPECT_EQ(ReadBytes(folder / ("seq_" + name)), ReadBytes(folder / ("still_" + name))) << name;
    }
  }
}

// The form with an error code returns false where the other would throw, so a failed look at the
// folder just means another round of waiting.
bool Exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

TEST(CliSequence, AnInputRemovedDuringTheRenderStopsItAndKeepsTheFramesWritten) {
  TempFolder folder;
  WritePlates(folder, "plate_####.png", 0, 11);
  // One thread and a large bubble amount keep the render slow and the last frame far off, leaving
  // time to remove plate 11 before it is read.
  Child render(
      RendererCommand({"-i", (folder / "plate_####.png").string(), "-f", "0-11", "--threads", "1",
                       "--bubble-amount", "3000", "-o", (folder / "out_####.png").string()}));
  // Waits up to 6000 * 5 ms, or 30 seconds. The first output shows that the check of all inputs
  // has passed, so the removal falls within the render itself.
  for (int wait = 0; wait < 6000 && !Exists(folder / "out_0000.png"); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(Exists(folder / "out_0000.png"));
  fs::remove(folder / "plate_0011.png");
  const Outcome outcome = render.Wait();
  EXPECT_EQ(outcome.status, 3) << outcome.err;
  EXPECT_NE(outcome.err.find("frame 11: cannot read '" + (folder / "plate_0011.png").string()),
            std::string::npos)
      << outcome.err;
  // Frames 0 to 10 must all be there. The padding depends on the digits: "000" and 9 give
  // out_0009.png, "00" and 10 give out_0010.png.
  for (int frame = 0; frame < 11; ++frame) {
    const std::string name =
        "out_" + std::string(frame < 10 ? "000" : "00") + std::to_string(frame) + ".png";
    EXPECT_TRUE(Exists(folder / name)) << name;
  }
  // The frame that failed must leave no file under its final name.
  EXPECT_FALSE(Exists(folder / "out_0011.png"));
}

}  // namespace
}  // namespace spumora_test
