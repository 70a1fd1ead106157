// The contact sheet: images shrunk by a whole factor to the thumbnail width and laid out in
// reading order with a gap around each cell, over the sheet's grey; its refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "tests/renderer/cli_support.h"
#include "tests/renderer/image_samples.h"
#include "tests/renderer/temp_folder.h"

namespace spumora_test {
namespace {

using imageio::Image;
using imageio::SampleType;

// Writes an image of one colour, given as four samples from 0 to 255 with straight alpha, and
// returns its path ready for the command line.
std::string WriteSolid(const TempFolder& folder, const std::string& name, int32_t width,
                       int32_t height, std::vector<float> rgba) {
  Image image = Image::Blank(width, height, SampleType::kU8);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      for (size_t c = 0; c < 4; ++c)
        spumora_test::SetSample(image, (size_t(y) * size_t(width) + size_t(x)) * 4 + c, rgba[c]);
    }
  }
  imageio::WriteImage(folder / name, image);
  return (folder / name).string();
}

std::vector<float> At(const Image& image, int32_t x, int32_t y) {
  return spumora_test::PixelOf(image, x, y);
}

TEST(CliContactSheet, ThumbnailsInReadingOrderWithGaps) {
  TempFolder folder;
  const std::vector<float> red = {255, 0, 0, 255}, blue = {0, 0, 255, 255},
                           green = {0, 255, 0, 255};
  // The grey is the sheet's background. The other is red at alpha 128 laid over it: 255 * 128/255
  // + 32 * 127/255 = 143.9 gives 144, and 32 and 36 shrink to 16 and 18.
  const std::vector<float> grey = {32, 32, 36, 255}, half_red_on_grey = {144, 16, 18, 255};
  // The 40 pixel wide images shrink by 2 to the thumbnail width of 20; the green one is 20 wide
  // already and keeps its size.
  const std::vector<std::string> images = {WriteSolid(folder, "a.png", 40, 20, red),
                                           WriteSolid(folder, "b.png", 40, 20, blue),
                                           WriteSolid(folder, "c.png", 20, 10, green),
                                           WriteSolid(folder, "d.png", 40, 20, {255, 0, 0, 128})};
  std::vector<std::string> args = {
      "--contact-sheet", (folder / "sheet.png").string(), "--columns", "3", "--thumb-width", "20"};
  args.insert(args.end(), images.begin(), images.end());
  RenderOrFail(args);
  const Image sheet = imageio::ReadImage(folder / "sheet.png");
  // Three cells of 20x10 and four-pixel gaps across, two rows down.
  ASSERT_EQ(sheet.width, 3 * 24 + 4);
  ASSERT_EQ(sheet.height, 2 * 14 + 4);
  // Cells start at x = 4, 28 and 52 and at y = 4 and 18. The points are corners of cells and the
  // gap just past one, so a shift of a single pixel is caught.
  EXPECT_EQ(At(sheet, 0, 0), grey);
  EXPECT_EQ(At(sheet, 4, 4), red);
  EXPECT_EQ(At(sheet, 23, 13), red);
  EXPECT_EQ(At(sheet, 24, 4), grey);
  EXPECT_EQ(At(sheet, 28, 4), blue);
  EXPECT_EQ(At(sheet, 52, 4), green);
  EXPECT_EQ(At(sheet, 71, 13), green);
  EXPECT_EQ(At(sheet, 4, 18), half_red_on_grey);
  // The fifth cell has no image and stays background.
  EXPECT_EQ(At(sheet, 28, 18), grey);
}

TEST(CliContactSheet, Refusals) {
  TempFolder folder;
  const std::string image = WriteSolid(folder, "a.png", 8, 8, {1, 2, 3, 255});
  // Status 2 goes with a command line that cannot be used, 3 with an input that cannot be read and
  // 4 with an output that cannot be written, here because its folder is really the file a.png.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string words;
  } cases[] = {
      {{"--contact-sheet", (folder / "sheet.png").string()}, 2, "needs images"},
      {{"--contact-sheet", (folder / "sheet.jpg").string(), image}, 2, "sheet.jpg"},
      {{"--contact-sheet", (folder / "sheet.png").string(), (folder / "absent.png").string()},
       3,
       "absent.png"},
      {{"--contact-sheet", (folder / "sheet.png").string(), "--columns", "0", image},
       2,
       "--columns"},
      {{"--contact-sheet", (folder / "a.png/sheet.png").string(), image}, 4, "sheet.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const Outcome outcome = RunRenderer(c.args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.words), std::string::npos) << outcome.err;
  }
  // All the cases share the folder, so one look at the end shows that no refusal left a sheet or a
  // temporary file.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.png"});
}

}  // namespace
}  // namespace spumora_test
