// Different ways to the same frame must give the same pixels: a region equals that crop of the
// whole frame (in every format's own layout), the plain render command equals the smart pair,
// and many threads equal one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "tests/renderer/cli_support.h"
#include "tests/renderer/temp_folder.h"

namespace spumora_test {
namespace {

// Both sides of a comparison start from these arguments. The 160x90 size is repeated as plain
// numbers in the EXR region test, and the region 30,20,70,42 must fit inside it.
const std::vector<std::string> kScene = {"--card", "160x90",        "--quiet", "--bubble-amount",
                                         "60",     "--bubble-size", "3"};

std::vector<std::string> Scene(std::vector<std::string> more) {
  std::vector<std::string> args = kScene;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// `part` must equal the pixels of `whole` at (left, top) onwards.
void ExpectCropOf(const imageio::Image& part, const imageio::Image& whole, int32_t left,
                  int32_t top) {
  // The bounds come from `part`, so a part of the wrong size is not noticed here: a 0 x 0 one
  // would compare nothing. The caller asserts the size first.
  for (int32_t y = 0; y < part.height; ++y) {
    for (int32_t x = 0; x < part.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        // Samples must match exactly, with no tolerance. A failing ASSERT returns from this helper
        // alone, so the calling test goes on to its next case.
        ASSERT_EQ(part.value(x, y, c), whole.value(left + x, top + y, c))
            << x << "," << y << " channel " << c;
      }
    }
  }
}

TEST(CliEquivalence, ARegionIsTheSameCropOfTheWholeFrame) {
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::string extension;
  } cases[] = {
      {"8-bit PNG", {}, ".png"},
      {"16-bit PNG over the layer", {"--depth", "16", "--background", "input"}, ".png"},
      {"float TIFF with motion blur", {"--depth", "32", "--shutter-angle", "270"}, ".tif"},
      {"plain render command", {"--legacy", "--background", "#336699"}, ".png"},
      {"half resolution", {"--resolution", "half", "--reflection-type", "metal"}, ".png"},
      {"wide wobble blurred across the edges",
       {"--shutter-angle", "720", "--wobble-amplitude", "60", "--wobble-frequency", "3",
        "--bubble-speed", "4"},
       ".png"},
  };
  // The rectangle is held twice, as numbers for the checks and as text for --region, and the two
  // must change together. Right and bottom are exclusive: 70 - 30 gives 40 columns and 42 - 20
  // gives 22 rows.
  const int32_t left = 30, top = 20, right = 70, bottom = 42;
  const std::string region = "30,20,70,42";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string whole = (folder / ("whole" + c.extension)).string();
    const std::string part = (folder / ("part" + c.extension)).string();
    std::vector<std::string> args = Scene(c.args);
    // The output path has to be the last argument here, as args.back() is overwritten with the
    // part's path for the second render. With an option appended after it, that option would be
    // replaced instead and the second render would write over the whole frame.
    args.insert(args.end(), {"-f", "4", "-o", whole});
    RenderOrFail(args);
    args.back() = part;
    args.insert(args.end(), {"--region", region});
    RenderOrFail(args);
    const imageio::Image whole_image = imageio::ReadImage(whole),
                         part_image = imageio::ReadImage(part);
    // The same 40 x 22 is expected in the half-resolution case, so a region is not halved along
    // with the resolution.
    ASSERT_EQ(part_image.width, right - left);
    ASSERT_EQ(part_image.height, bottom - top);
    ExpectCropOf(part_image, whole_image, left, top);
  }
}

// EXR keeps the region as its data window inside the whole frame's display window: read back,
// the region's pixels are where they were and the rest is empty.
TEST(CliEquivalence, AnExrRegionKeepsItsPlaceInTheFrame) {
  TempFolder folder;
  const std::string whole = (folder / "whole.exr").string(), part = (folder / "part.exr").string();
  RenderOrFail(Scene({"--depth", "32", "-f", "2", "-o", whole}));
  RenderOrFail(Scene({"--depth", "32", "-f", "2", "-o", part, "--region", "30,20,70,42"}));
  const imageio::Image whole_image = imageio::ReadImage(whole),
                       part_image = imageio::ReadImage(part);
  // The reader gives back the whole display window, so the size is the frame's 160 x 90 and not
  // the region's 40 x 22.
  ASSERT_EQ(part_image.width, 160);
  ASSERT_EQ(part_image.height, 90);
  for (int32_t y = 0; y < 90; ++y) {
    for (int32_t x = 0; x < 160; ++x) {
      // Half-open, as in --region: columns 30 to 69 and rows 20 to 41 are inside. Outside, all
      // four channels must be 0.
      const bool inside = x >= 30 && x < 70 && y >= 20 && y < 42;
      for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(part_image.value(x, y, c), inside ? whole_image.value(x, y, c) : 0.0)
            << x << "," << y;
      }
    }
  }
}

TEST(CliEquivalence, ThePlainRenderCommandEqualsTheSmartPair) {
  for (const std::string depth : {"8", "16", "32"}) {
    for (const std::string shutter : {"0", "180"}) {
      for (const std::string reflection : {"liquid", "metal"}) {
        SCOPED_TRACE(depth + " bits, shutter " + shutter + ", " + reflection);
        TempFolder folder;
        const std::vector<std::string> args = Scene({"--depth", depth, "--shutter-angle", shutter,
                                                     "--reflection-type", reflection, "-f", "0-2"});
        // Both copies come from one list, so --legacy and the file name are all that sets the two
        // commands apart. The # in a name becomes the frame number, so -f 0-2 gives smart_0.raw to
        // smart_2.raw.
        std::vector<std::string> smart = args, plain = args;
        smart.insert(smart.end(), {"--raw-output", (folder / "smart_#.raw").string()});
        plain.insert(plain.end(), {"--legacy", "--raw-output", (folder / "plain_#.raw").string()});
        RenderOrFail(smart);
        RenderOrFail(plain);
        for (const std::string frame : {"0", "1", "2"}) {
          const minihost::World a = ReadRawWorld(folder / ("smart_" + frame + ".raw"));
          const minihost::World b = ReadRawWorld(folder / ("plain_" + frame + ".raw"));
          ASSERT_FALSE(a.empty());
          ASSERT_FALSE(b.empty());
          EXPECT_TRUE(a.SamePixels(b)) << "frame " << frame;
        }
      }
    }
  }
}

// Frames reach the threads in no fixed order, so the effect's cache of time integrals is
// computed afresh or stepped from another frame; with constant controls that must not show.
TEST(CliEquivalence, ManyThreadsRenderWhatOneRenders) {
  for (const std::string depth : {"8", "32"}) {
    SCOPED_TRACE(depth + " bits");
    TempFolder folder;
    const std::vector<std::string> args =
        Scene({"--depth", depth, "--shutter-angle", "90", "-f", "0-11"});
    std::vector<std::string> one = args, four = args;
    one.insert(one.end(), {"--threads", "1", "--raw-output", (folder / "one_##.raw").string()});
    four.insert(four.end(), {"--threads", "4", "--raw-output", (folder / "four_##.raw").string()});
    RenderOrFail(one);
    RenderOrFail(four);
    for (int frame = 0; frame < 12; ++frame) {
      // The ## in the output name is the frame number padded to two digits: frame 3 is read from
      // one_03.raw and frame 11 from one_11.raw.
      const std::string number = (frame < 10 ? "0" : "") + std::to_string(frame);
      const minihost::World a = ReadRawWorld(folder / ("one_" + number + ".raw"));
      const minihost::World b = ReadRawWorld(folder / ("four_" + number + ".raw"));
      ASSERT_FALSE(a.empty());
      ASSERT_FALSE(b.empty());
      EXPECT_TRUE(a.SamePixels(b)) << "frame " << frame;
    }
  }
}

}  // namespace
}  // namespace spumora_test
