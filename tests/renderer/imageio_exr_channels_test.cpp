// Which channels of an EXR make the layer: R, G, B (or Y) and A outside any layer, else those of
// the one layer there is, else the layer --exr-layer names; luminance and chroma (Y, RY, BY)
// become RGB as OpenEXR's RGBA interface converts them. A file where no layer can be chosen is
// refused with the layers it has.
#include <gtest/gtest.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "tests/renderer/temp_folder.h"

namespace imageio {
namespace {

// Both sides are even because the chroma channels of a luminance and chroma file are stored at
// half size each way.
constexpr int kWidth = 8, kHeight = 4;

// Each named channel filled with its own constant, as floats.
void WriteChannels(const std::filesystem::path& path,
                   const std::map<std::string, float>& channels) {
  Imf::Header header(kWidth, kHeight);
  for (const auto& [name, value] : channels)
    header.channels().insert(name, Imf::Channel(Imf::FLOAT));
  // The slices below keep bare pointers into these planes, so the planes must live until the
  // pixels are written. Adding a key to a std::map does not move the other entries, so pointers
  // taken in earlier rounds stay good.
  std::map<std::string, std::vector<float>> planes;
  Imf::FrameBuffer frame;
  for (const auto& [name, value] : channels) {
    planes[name].assign(kWidth * kHeight, value);
    // Strides are in bytes: one float to the next pixel, kWidth floats to the next line. The data
    // window starts at (0, 0), so the base is simply the plane's first sample.
    frame.insert(name, Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(planes[name].data()),
                                  sizeof(float), sizeof(float) * kWidth));
  }
  Imf::OutputFile file(path.c_str(), header);
  file.setFrameBuffer(frame);
  file.writePixels(kHeight);
}

// One pixel stands for the picture, since the files in these tests have the same value all over
// each channel.
std::vector<float> FirstPixel(const Image& image) {
  return {float(image.value(0, 0, 0)), float(image.value(0, 0, 1)), float(image.value(0, 0, 2)),
          float(image.value(0, 0, 3))};
}

TEST(ExrChannelsTest, TheLayerIsChosenOrRefusedNamingTheLayers) {
  const std::map<std::string, float> beauty = {
      {"beauty.R", 0.5f}, {"beauty.G", 0.25f}, {"beauty.B", 0.125f}, {"beauty.A", 1.0f}};
  // Each set is a copy of the one before with more channels: beauty alone, then beauty and
  // diffuse, then both with R, G and B outside any layer. The values are exact in binary and
  // beauty.A is 1, so results can be compared with no tolerance.
  std::map<std::string, float> two_layers = beauty;
  two_layers.insert({{"diffuse.R", 0.75f}, {"diffuse.G", 0.5f}, {"diffuse.B", 0.25f}});
  std::map<std::string, float> base_and_layer = two_layers;
  base_and_layer.insert({{"R", 0.0625f}, {"G", 0.0625f}, {"B", 0.0625f}});
  // An empty `layer` names none. In the last case depth.Z does not make a layer to choose, because
  // it has none of R, G, B or Y.
  const struct {
    std::string name;
    std::map<std::string, float> channels;
    std::string layer;
    std::vector<float> first;  // empty: refused
    std::string words;
  } cases[] = {
      {"the one layer there is", beauty, "", {0.5f, 0.25f, 0.125f, 1.0f}, ""},
      {"a layer without alpha",
       {{"diffuse.R", 1}, {"diffuse.G", 0}, {"diffuse.B", 0}},
       "",
       {1, 0, 0, 1},
       ""},
      {"a grey layer", {{"mask.Y", 0.5f}}, "", {0.5f, 0.5f, 0.5f, 1}, ""},
      {"the channels outside a layer first",
       base_and_layer,
       "",
       {0.0625f, 0.0625f, 0.0625f, 1},
       ""},
      {"a named layer", two_layers, "diffuse", {0.75f, 0.5f, 0.25f, 1}, ""},
      {"a named layer over the base", base_and_layer, "beauty", {0.5f, 0.25f, 0.125f, 1}, ""},
      {"two layers, none named",
       two_layers,
       "",
       {},
       "it has no R, G, B or Y channel outside a layer, and its layers are beauty, diffuse; "
       "choose one with --exr-layer NAME"},
      {"a layer that is not there",
       two_layers,
       "specular",
       {},
       "it has no layer 'specular' with R, G, B or Y channels (--exr-layer); its layers are "
       "beauty, diffuse"},
      {"no colour anywhere",
       {{"Z", 3}, {"depth.Z", 2}},
       "",
       {},
       "it has no R, G, B or Y channel outside a layer, and it has no layers with R, G, B or Y "
       "channels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spumora_test::TempFolder folder;
    WriteChannels(folder / "in.exr", c.channels);
    ReadOptions options;
    options.exr_layer = c.layer;
    if (c.first.empty()) {
      // Reading the header alone must refuse with the same words as the full read, so a bad choice
      // of layer shows before pixels are read.
      for (const bool header_only : {true, false}) {
        try {
          if (header_only) {
            ReadImageHeader(folder / "in.exr", options);
          } else {
            ReadImage(folder / "in.exr", options);
          }
          // Reached only when nothing was thrown; it records the failure and lets the remaining
          // cases run.
          ADD_FAILURE() << "read";
        } catch (const ImageReadError& error) {
          EXPECT_NE(std::string(error.what()).find(c.words), std::string::npos) << error.what();
        }
      }
      continue;
    }
    EXPECT_EQ(FirstPixel(ReadImage(folder / "in.exr", options)), c.first);
  }
}

TEST(ExrChannelsTest, LuminanceAndChromaBecomeRgbAsTheRgbaInterfaceGivesIt) {
  // Colours are premultiplied, as EXR keeps them. The second has alpha 0.5, which brings the
  // division by alpha into play, and the third is grey, so it has no chroma.
  const Imf::Rgba colours[] = {
      {0.8f, 0.2f, 0.1f, 1.0f}, {0.1f, 0.6f, 0.3f, 0.5f}, {0.25f, 0.25f, 0.25f, 1.0f}};
  for (const Imf::Rgba& colour : colours) {
    SCOPED_TRACE(float(colour.r));
    spumora_test::TempFolder folder;
    const std::vector<Imf::Rgba> pixels(kWidth * kHeight, colour);
    {
      Imf::RgbaOutputFile file((folder / "yc.exr").c_str(), kWidth, kHeight, Imf::WRITE_YCA);
      // The RGBA interface counts strides in pixels, not in bytes as Imf::Slice does. The block
      // around the file matters too: its destructor completes the file, which must happen before
      // it is opened for reading.
      file.setFrameBuffer(pixels.data(), 1, kWidth);
      file.writePixels(kHeight);
    }
    // What OpenEXR's own RGBA reader makes of the file.
    std::vector<Imf::Rgba> expected(kWidth * kHeight);
    {
      Imf::RgbaInputFile file((folder / "yc.exr").c_str());
      file.setFrameBuffer(expected.data(), 1, kWidth);
      // Takes the first and the last line, both included, unlike writePixels, which takes a count.
      file.readPixels(0, kHeight - 1);
    }
    const Image image = ReadImage(folder / "yc.exr");
    const float alpha = expected[0].a;
    // OpenEXR's reader gives premultiplied colour and the Image holds straight alpha, so the
    // expected colour is divided: a blue of 0.3 at alpha 0.5 becomes 0.6. The library's result is
    // the yardstick, not `colour`, because half floats and the trip through chroma shift the
    // values a little.
    const std::vector<float> straight = {float(expected[0].r) / alpha, float(expected[0].g) / alpha,
                                         float(expected[0].b) / alpha, alpha};
    const std::vector<float> first = FirstPixel(image);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(first[size_t(c)], straight[size_t(c)], 1e-6) << c;
    // A reader that took Y for all three colours would give equal red and green. The grey colour
    // is left out, as there they should be equal.
    if (float(colour.r) != float(colour.g)) {
      EXPECT_GT(std::abs(first[0] - first[1]), 0.01f) << "colour, not grey";
    }
  }
}

}  // namespace
}  // namespace imageio
