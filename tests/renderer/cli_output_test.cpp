// The files a render writes hold the effect's output at each depth: read back into a world of the
// render depth they give the effect's own pixels, exactly where the file keeps the depth's
// precision (8 and 16-bit PNG, TIFF) and within the format's rounding where it does not (EXR,
// premultiplied on disk). The background is laid under the effect's output, not over it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "imageio/image_world.h"
#include "imageio/test_card.h"
#include "tests/renderer/cli_support.h"
#include "tests/renderer/temp_folder.h"
#include "tests/renderer/world_probe.h"

namespace spumora_test {
namespace {

using imageio::SampleType;

const std::vector<std::string> kScene = {
    "--card", "120x68", "--quiet", "--bubble-amount", "50", "--bubble-size", "3", "-f", "3"};

void ExpectClose(const minihost::World& actual, const minihost::World& expected, double relative) {
  ASSERT_EQ(actual.width(), expected.width());
  ASSERT_EQ(actual.height(), expected.height());
  for (int32_t y = 0; y < actual.height(); ++y) {
    for (int32_t x = 0; x < actual.width(); ++x) {
      for (const Channel channel : {kAlpha, kRed, kGreen, kBlue}) {
        const double a = ChannelAt(actual, x, y, channel), e = ChannelAt(expected, x, y, channel);
        // A colour under zero alpha is not kept by a premultiplied file.
        if (ChannelAt(expected, x, y, kAlpha) == 0.0 && channel != kAlpha) continue;
        ASSERT_LE(std::abs(a - e), relative * std::max(1.0, std::abs(e)))
            << x << "," << y << " channel " << channel;
      }
    }
  }
}

// Lossy EXR compression keeps premultiplied colour near on the whole (a block codec may move a
// sharp edge's pixels further); the straight colour of a faint pixel, divided by its small
// alpha, may be far.
double MeanPremultipliedError(const minihost::World& actual, const minihost::World& expected) {
  const double full = FullOf(expected.depth());
  double sum = 0;
  for (int32_t y = 0; y < actual.height(); ++y) {
    for (int32_t x = 0; x < actual.width(); ++x) {
      const double alpha_a = ChannelAt(actual, x, y, kAlpha) / full,
                   alpha_e = ChannelAt(expected, x, y, kAlpha) / full;
      sum += std::abs(alpha_a - alpha_e);
      for (const Channel channel : {kRed, kGreen, kBlue}) {
        sum += std::abs(ChannelAt(actual, x, y, channel) / full * alpha_a -
                        ChannelAt(expected, x, y, channel) / full * alpha_e);
      }
    }
  }
  return sum / (4.0 * actual.width() * actual.height());
}

TEST(CliOutput, LossyExrCompressionsKeepTheOutputNear) {
  const struct {
    std::string depth;
    std::vector<std::string> more;
    double tolerance;
  } cases[] = {
      {"32", {"--exr-compression", "pxr24"}, 1e-5},
      {"32", {"--exr-compression", "b44", "--exr-half"}, 5e-3},
      {"16", {"--exr-compression", "dwaa"}, 5e-3},
      {"32", {"--exr-compression", "dwab"}, 5e-3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth + " bits " + c.more[1]);
    TempFolder folder;
    std::vector<std::string> args = kScene;
    args.insert(args.end(), c.more.begin(), c.more.end());
    args.insert(args.end(), {"--depth", c.depth, "-o", (folder / "out.exr").string(),
                             "--raw-output", (folder / "out.raw").string()});
    RenderOrFail(args);
    const minihost::World effect = ReadRawWorld(folder / "out.raw");
    ASSERT_FALSE(effect.empty());
    const minihost::World written =
        imageio::ImageToWorld(imageio::ReadImage(folder / "out.exr"), effect.depth());
    ASSERT_EQ(written.width(), effect.width());
    ASSERT_EQ(written.height(), effect.height());
    EXPECT_LE(MeanPremultipliedError(written, effect), c.tolerance);
  }
}

// Each compression option reaches the encoder: the same frame gives another file under each,
// and the uncompressed one is the largest.
TEST(CliOutput, EachCompressionWritesItsOwnFile) {
  const struct {
    std::string option;
    std::string file;
    std::vector<std::string> choices;  // the uncompressed one first
  } cases[] = {
      {"--png-compression", "out.png", {"fast", "default", "small"}},
      {"--tiff-compression", "out.tif", {"none", "lzw", "deflate"}},
      {"--exr-compression",
       "out.exr",
       {"none", "rle", "zips", "zip", "piz", "pxr24", "b44", "dwaa", "dwab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    TempFolder folder;
    std::vector<std::string> files;
    for (const std::string& choice : c.choices) {
      std::vector<std::string> args = kScene;
      args.insert(args.end(), {"--depth", "8", "--background", "input", c.option, choice, "-o",
                               (folder / (choice + c.file)).string()});
      RenderOrFail(args);
      files.push_back(FileText(folder / (choice + c.file)));
    }
    for (size_t i = 0; i < files.size(); ++i) {
      for (size_t j = i + 1; j < files.size(); ++j) {
        EXPECT_NE(files[i], files[j]) << c.choices[i] << " and " << c.choices[j];
      }
      if (c.option != "--png-compression" && i > 0) {
        EXPECT_LT(files[i].size(), files[0].size()) << c.choices[i];
      }
    }
  }
}

TEST(CliOutput, FilesReadBackAsTheEffectsOutputAtEachDepth) {
  const struct {
    std::string depth;
    std::string file;
    std::vector<std::string> more;
    SampleType stored;
    double relative;  // 0: exact
  } cases[] = {
      {"8", "out.png", {}, SampleType::kU8, 0},
      {"16", "out.png", {}, SampleType::kU16, 0},
      {"8", "out.tif", {}, SampleType::kU8, 0},
      {"16", "out.tiff", {"--reflection-type", "metal"}, SampleType::kU16, 0},
      {"32", "out.tif", {"--shutter-angle", "180"}, SampleType::kF32, 0},
      {"32", "out.exr", {"--reflection-type", "metal"}, SampleType::kF32, 1e-6},
      {"32", "out.exr", {"--exr-half"}, SampleType::kF32, 1e-3},
      {"16", "out.exr", {"--shading-type", "lighten"}, SampleType::kF32, 1e-6},
      {"8", "out.exr", {"--exr-half"}, SampleType::kF32, 1e-3},
      // Every compression: the lossless ones exactly as without, the lossy ones near.
      {"8", "out.png", {"--png-compression", "fast"}, SampleType::kU8, 0},
      {"16", "out.png", {"--png-compression", "small"}, SampleType::kU16, 0},
      {"8", "out.tif", {"--tiff-compression", "none"}, SampleType::kU8, 0},
      {"16", "out.tif", {"--tiff-compression", "lzw"}, SampleType::kU16, 0},
      {"32", "out.tif", {"--tiff-compression", "lzw"}, SampleType::kF32, 0},
      {"32", "out.tif", {"--tiff-compression", "deflate"}, SampleType::kF32, 0},
      {"32", "out.exr", {"--exr-compression", "none"}, SampleType::kF32, 1e-6},
      {"32", "out.exr", {"--exr-compression", "rle"}, SampleType::kF32, 1e-6},
      {"32", "out.exr", {"--exr-compression", "zips"}, SampleType::kF32, 1e-6},
      {"32", "out.exr", {"--exr-compression", "zip"}, SampleType::kF32, 1e-6},
      {"32", "out.exr", {"--exr-compression", "piz"}, SampleType::kF32, 1e-6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth + " bits to " + c.file + (c.more.empty() ? "" : " " + c.more.back()));
    TempFolder folder;
    std::vector<std::string> args = kScene;
    args.insert(args.end(), c.more.begin(), c.more.end());
    args.insert(args.end(), {"--depth", c.depth, "-o", (folder / c.file).string(), "--raw-output",
                             (folder / "out.raw").string()});
    RenderOrFail(args);
    const minihost::World effect = ReadRawWorld(folder / "out.raw");
    ASSERT_FALSE(effect.empty());
    const imageio::Image image = imageio::ReadImage(folder / c.file);
    EXPECT_EQ(image.sample(), c.stored);
    const minihost::World written = imageio::ImageToWorld(image, effect.depth());
    if (c.relative == 0) {
      EXPECT_TRUE(written.SamePixels(effect));
    } else {
      ExpectClose(written, effect, c.relative);
    }
  }
}

// Over the layer or a colour the frame is opaque everywhere; where the effect drew nothing it
// shows the background itself.
TEST(CliOutput, BackgroundsShowWhereTheEffectDrewNothing) {
  for (const std::string depth : {"8", "16", "32"}) {
    for (const std::string background : {"input", "#3366CC"}) {
      SCOPED_TRACE(depth + " bits over " + background);
      TempFolder folder;
      std::vector<std::string> args = kScene;
      args.insert(args.end(),
                  {"--depth", depth, "--background", background, "-o",
                   (folder / "out.tif").string(), "--raw-output", (folder / "out.raw").string()});
      RenderOrFail(args);
      const minihost::World effect = ReadRawWorld(folder / "out.raw");
      ASSERT_FALSE(effect.empty());
      const minihost::World written =
          imageio::ImageToWorld(imageio::ReadImage(folder / "out.tif"), effect.depth());
      const double full = FullOf(effect.depth());
      const minihost::World card = imageio::MakeTestCard(120, 68, effect.depth());
      int empty_pixels = 0;
      for (int32_t y = 0; y < effect.height(); ++y) {
        for (int32_t x = 0; x < effect.width(); ++x) {
          ASSERT_EQ(ChannelAt(written, x, y, kAlpha), full) << x << "," << y;
          if (ChannelAt(effect, x, y, kAlpha) != 0.0) continue;
          ++empty_pixels;
          if (background == "input") {
            for (const Channel channel : {kRed, kGreen, kBlue}) {
              ASSERT_EQ(ChannelAt(written, x, y, channel), ChannelAt(card, x, y, channel))
                  << x << "," << y;
            }
          } else {
            ASSERT_NEAR(ChannelAt(written, x, y, kBlue), 0xCC / 255.0 * full, full / 255.0)
                << x << "," << y;
          }
        }
      }
      EXPECT_GT(empty_pixels, 0);
    }
  }
}

}  // namespace
}  // namespace spumora_test
