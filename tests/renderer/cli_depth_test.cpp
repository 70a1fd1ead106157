// The render depth follows the input unless --depth is given: 8-bit files and the card at 8 bits,
// 16-bit files at 16, float and half files at 32. The host's 16-bit worlds hold 0..32768, so only
// float keeps 16-bit files to the last bit. A depth below the input's, or 16 for 16-bit files,
// says in one line what it loses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "tests/renderer/cli_support.h"
#include "tests/renderer/image_samples.h"
#include "tests/renderer/temp_folder.h"

namespace spumora_test {
namespace {

using imageio::SampleType;

// An opaque plate whose samples use every bit of the type: odd values among them.
imageio::Image Plate(SampleType sample) {
  imageio::Image image = imageio::Image::Blank(24, 16, sample);
  const double full = imageio::FullValueOf(sample);
  for (size_t i = 0; i < image.sample_count(); ++i) {
    const double level = i % 4 == 3 ? full : std::round(full * double((i * 7919) % 1000) / 999.0);
    SetSample(image, i, sample == SampleType::kF32 ? level / 1000.0 * 1.5 : level);
  }
  return image;
}

struct Input {
  std::string name;
  SampleType sample;
  bool half = false;
};

void WritePlate(const TempFolder& folder, const Input& input) {
  imageio::WriteOptions options;
  options.exr_half = input.half;
  imageio::WriteImage(folder / input.name, Plate(input.sample), options);
}

TEST(CliDepth, TheDefaultIsTheInputsOwnAndALowerOneSaysWhatItLoses) {
  struct Case {
    std::string file;  // empty: the card
    SampleType sample;
    bool half;
    std::string depth;
    int rendered_depth;
    std::string note;  // what standard error says after "is below the samples of 'FILE': "
  };
  const std::string last_bit =
      "they have 16 bits, and a 16-bit world holds 0 to 32768, so each sample loses its last bit; "
      "--depth 32 keeps every bit";
  const std::vector<Case> cases = {
      {"", SampleType::kU8, false, "", 8, ""},
      {"p.png", SampleType::kU8, false, "", 8, ""},
      {"p.png", SampleType::kU16, false, "", 16, last_bit},
      {"p.tif", SampleType::kU16, false, "", 16, last_bit},
      {"p.tif", SampleType::kF32, false, "", 32, ""},
      {"p.exr", SampleType::kF32, false, "", 32, ""},
      {"p.exr", SampleType::kF32, true, "", 32, ""},
      {"p.png", SampleType::kU8, false, "16", 16, ""},
      {"p.png", SampleType::kU16, false, "16", 16, last_bit},
      {"p.png", SampleType::kU16, false, "32", 32, ""},
      {"", SampleType::kU8, false, "32", 32, ""},
      {"p.png", SampleType::kU16, false, "8", 8,
       "they have 16 bits; each channel keeps 256 levels"},
      {"p.exr", SampleType::kF32, true, "16", 16,
       "they are floats; values outside 0 to 1 are clipped and each channel keeps 32769 levels"},
      {"p.tif", SampleType::kF32, false, "8", 8,
       "they are floats; values outside 0 to 1 are clipped and each channel keeps 256 levels"},
  };
  for (const auto& c : cases) {
    const Input input{c.file, c.sample, c.half};
    SCOPED_TRACE(input.name + " --depth '" + c.depth + "'");
    TempFolder folder;
    std::vector<std::string> args = {"--quiet", "--raw-output", (folder / "out.raw").string()};
    if (input.name.empty()) {
      args.insert(args.end(), {"--card", "24x16"});
    } else {
      WritePlate(folder, input);
      args.insert(args.end(), {"-i", (folder / input.name).string()});
    }
    if (!c.depth.empty()) args.insert(args.end(), {"--depth", c.depth});
    const Outcome outcome = RunRenderer(args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(int(ReadRawWorld(folder / "out.raw").depth()), c.rendered_depth);
    const std::string depth = c.depth.empty() ? "the default --depth 16" : "--depth " + c.depth;
    const std::string note = c.note.empty()
                                 ? ""
                                 : "spumora-render: " + depth + " is below the samples of '" +
                                       (folder / input.name).string() + "': " + c.note + "\n";
    EXPECT_EQ(outcome.err, note);
  }
}

TEST(CliDepth, SixteenBitFilesKeepEveryBitOnlyThroughFloat) {
  TempFolder folder;
  WritePlate(folder, {"p.png", SampleType::kU16});
  const imageio::Image plate = imageio::ReadImage(folder / "p.png");
  for (const std::string depth : {"16", "32"}) {
    SCOPED_TRACE(depth);
    // No bubbles, over the layer: the frame is the layer as the render depth holds it.
    RenderOrFail({"--quiet", "-i", (folder / "p.png").string(), "--bubble-amount", "0",
                  "--background", "input", "--depth", depth, "-o", (folder / "out.png").string()});
    const imageio::Image out = imageio::ReadImage(folder / "out.png");
    ASSERT_EQ(out.sample(), SampleType::kU16);
    ASSERT_EQ(out.sample_count(), plate.sample_count());
    size_t changed = 0;
    for (size_t i = 0; i < out.sample_count(); ++i) {
      ASSERT_LE(std::abs(out.value(i) - plate.value(i)), 1.0) << i;
      changed += out.value(i) != plate.value(i);
    }
    if (depth == "32") {
      EXPECT_EQ(changed, 0u);
    } else {
      EXPECT_GT(changed, 0u) << "0..32768 cannot hold 65536 levels";
    }
  }
}

}  // namespace
}  // namespace spumora_test
