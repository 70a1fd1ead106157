// Files as other programs write them: every PNG colour type, TIFF grey, RGB and associated
// alpha, EXR without alpha, grey EXR and data windows that differ from the display window.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "tests/renderer/crafted_files.h"
#include "tests/renderer/temp_folder.h"

namespace imageio {
namespace {

using spumora_test::Bytes;
using Rgba = std::array<float, 4>;

// Values come in the units of the image's sample type: up to 255, up to 65535, or plain floats. A
// float holds every 16-bit integer exactly, so the tests can compare pixels with ==.
Rgba PixelOf(const Image& image, int32_t x, int32_t y) {
  return {float(image.value(x, y, 0)), float(image.value(x, y, 1)), float(image.value(x, y, 2)),
          float(image.value(x, y, 3))};
}

TEST(PngLayoutTest, EveryColourTypeReadsAsStraightRgba) {
  // In the palette case tRNS has one entry for two colours, so index 0 gets alpha 0x80, which is
  // 128, and index 1 is opaque. The one-bit row 0x80 starts with the bits 1 and 0, which scale to
  // 255 and 0. A grey tRNS is a 16-bit level: {0, 9} makes grey 9 clear but keeps its colour.
  // 16-bit samples have the high byte first, so 0x12, 0x34 is 4660.
  const struct {
    std::string name;
    uint8_t bit_depth, colour_type;
    Bytes row;  // two pixels
    std::vector<spumora_test::PngChunk> extra;
    SampleType sample;
    Rgba first, second;
  } cases[] = {
      {"grey", 8, 0, {100, 7}, {}, SampleType::kU8, {100, 100, 100, 255}, {7, 7, 7, 255}},
      {"grey and alpha",
       8,
       4,
       {100, 50, 0, 0},
       {},
       SampleType::kU8,
       {100, 100, 100, 50},
       {0, 0, 0, 0}},
      {"rgb",
       8,
       2,
       {10, 20, 30, 40, 50, 60},
       {},
       SampleType::kU8,
       {10, 20, 30, 255},
       {40, 50, 60, 255}},
      {"rgba", 8, 6, {1, 2, 3, 4, 5, 6, 7, 8}, {}, SampleType::kU8, {1, 2, 3, 4}, {5, 6, 7, 8}},
      {"palette with transparency",
       8,
       3,
       {0, 1},
       {{"PLTE", {1, 2, 3, 4, 5, 6}}, {"tRNS", {0x80}}},
       SampleType::kU8,
       {1, 2, 3, 128},
       {4, 5, 6, 255}},
      {"one-bit grey", 1, 0, {0x80}, {}, SampleType::kU8, {255, 255, 255, 255}, {0, 0, 0, 255}},
      {"grey with a transparent level",
       8,
       0,
       {9, 10},
       {{"tRNS", {0, 9}}},
       SampleType::kU8,
       {9, 9, 9, 0},
       {10, 10, 10, 255}},
      {"16-bit grey",
       16,
       0,
       {0x12, 0x34, 0xff, 0xff},
       {},
       SampleType::kU16,
       {4660, 4660, 4660, 65535},
       {65535, 65535, 65535, 65535}},
      {"16-bit rgba",
       16,
       6,
       {0, 1, 0, 2, 0, 3, 0x80, 0, 1, 0, 2, 0, 3, 0, 4, 0},
       {},
       SampleType::kU16,
       {1, 2, 3, 32768},
       {256, 512, 768, 1024}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spumora_test::TempFolder folder;
    spumora_test::WriteBytes(
        folder / "a.png",
        spumora_test::CraftPng(2, 1, c.bit_depth, c.colour_type, {c.row}, c.extra));
    const Image image = ReadImage(folder / "a.png");
    // The size is asserted, not just expected, because the pixel at x = 1 is read next.
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, 1);
    // Depths of 8 bits and below, palettes included, come out as 8-bit samples, and 16-bit files
    // keep their 16 bits.
    EXPECT_EQ(image.sample(), c.sample);
    EXPECT_EQ(PixelOf(image, 0, 0), c.first);
    EXPECT_EQ(PixelOf(image, 1, 0), c.second);
  }
}

// The defaults describe plain 8-bit RGBA with straight alpha, so a case spells out only the
// leading fields up to the last one it changes. The cases fill the fields by position: a new field
// belongs at the end, or the existing lists shift.
struct TiffLayout {
  uint16_t samples = 4;
  uint16_t bits = 8;
  uint16_t format = SAMPLEFORMAT_UINT;
  uint16_t photometric = PHOTOMETRIC_RGB;
  uint16_t planar = PLANARCONFIG_CONTIG;
  int extra_kind = EXTRASAMPLE_UNASSALPHA;  // -1 for none
  bool tiled = false;
  // Takes effect beside `extra_kind`, as the kind of the sample that follows that one.
  int second_extra_kind = -1;  // -1 for none
};

// A 16 x 16 TIFF written by libtiff; sample s of pixel x is `values[s]` for x even and zero for
// x odd, stored in the sample type the layout asks for.
void WriteTiff(const std::filesystem::path& path, const TiffLayout& layout,
               const std::vector<double>& values) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  // TIFFSetField is variadic, so the compiler does not convert arguments to what a tag expects:
  // the sizes must be 32-bit unsigned, and the array for the extra samples must hold uint16_t.
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16u);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 16u);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, layout.format);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.planar);
  // The tag takes a count and an array with one kind for each sample beyond the colours: RGB with
  // five samples has two, grey with two samples has one.
  if (layout.second_extra_kind >= 0) {
    const uint16_t kinds[2] = {uint16_t(layout.extra_kind), uint16_t(layout.second_extra_kind)};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(2), kinds);
  } else if (layout.extra_kind >= 0) {
    const uint16_t kind = uint16_t(layout.extra_kind);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &kind);
  }
  const size_t bytes = layout.bits / 8;
  // With interleaved samples a line holds every sample of each pixel; with separate planes it
  // holds one sample a pixel.
  const size_t per_plane = layout.planar == PLANARCONFIG_CONTIG ? layout.samples : 1;
  // The buffer starts as zeros and the loop visits even x only, which is what leaves the odd
  // pixels zero. With five 8-bit samples a line is 80 bytes, and sample 3 of pixel 2 lies at byte
  // 2 * 5 + 3 = 13.
  std::vector<uint8_t> line(16 * per_plane * bytes);
  for (size_t x = 0; x < 16; x += 2) {
    for (size_t s = 0; s < per_plane; ++s) {
      uint8_t* at = line.data() + (x * per_plane + s) * bytes;
      // `values` needs at least `per_plane` entries; the index is not checked.
      const double v = values[s];
      if (layout.format == SAMPLEFORMAT_IEEEFP) {
        const float f = float(v);
        // Copied bytewise because the buffer is made of bytes. The samples are in the machine's
        // own byte order, which is also the order libtiff takes them in.
        std::memcpy(at, &f, 4);
      } else if (layout.bits == 16) {
        const uint16_t u = uint16_t(v);
        std::memcpy(at, &u, 2);
      } else {
        *at = uint8_t(v);
      }
    }
  }
  // TIFF wants tile sides in multiples of 16, so the whole picture is exactly one tile, made of 16
  // copies of the line.
  if (layout.tiled) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16u);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16u);
    std::vector<uint8_t> tile(line.size() * 16);
    for (size_t y = 0; y < 16; ++y)
      std::memcpy(tile.data() + y * line.size(), line.data(), line.size());
    TIFFWriteTile(tiff, tile.data(), 0, 0, 0, 0);
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16u);
    // The last argument is the plane, so only plane 0 is written.
    for (uint32_t y = 0; y < 16; ++y) TIFFWriteScanline(tiff, line.data(), y, 0);
  }
  // Closing writes the directory with the tags; the file cannot be read before that.
  TIFFClose(tiff);
}

TEST(TiffLayoutTest, GreyRgbAlphaAndFloatSamplesRead) {
  // Associated alpha is divided out and rounded: 64 * 255 / 128 is 127.5, stored as 128, and 32
  // gives 63.75, stored as 64. The same numbers with an unspecified extra sample stay as they are,
  // since that sample is taken as straight alpha. Where a real alpha follows an unspecified
  // sample, the real one is used and the 99 or 7 before it is dropped. Float samples keep values
  // outside 0 to 1, such as 1.5 and -0.5.
  const struct {
    std::string name;
    TiffLayout layout;
    std::vector<double> values;
    SampleType sample;
    Rgba first;
  } cases[] = {
      {"rgb",
       {3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, -1},
       {10, 20, 30},
       SampleType::kU8,
       {10, 20, 30, 255}},
      {"rgba", {}, {10, 20, 30, 40}, SampleType::kU8, {10, 20, 30, 40}},
      {"grey",
       {1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, -1},
       {77},
       SampleType::kU8,
       {77, 77, 77, 255}},
      {"16-bit grey and alpha",
       {2, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK},
       {1000, 2000},
       SampleType::kU16,
       {1000, 1000, 1000, 2000}},
      {"associated alpha",
       {4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, EXTRASAMPLE_ASSOCALPHA},
       {64, 32, 128, 128},
       SampleType::kU8,
       {128, 64, 255, 128}},
      {"unspecified extra sample as alpha",
       {4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNSPECIFIED},
       {64, 32, 128, 128},
       SampleType::kU8,
       {64, 32, 128, 128}},
      {"an unspecified sample before the alpha",
       {5, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNSPECIFIED,
        false, EXTRASAMPLE_UNASSALPHA},
       {10, 20, 30, 99, 40},
       SampleType::kU8,
       {10, 20, 30, 40}},
      {"an unspecified sample before associated alpha",
       {5, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNSPECIFIED,
        false, EXTRASAMPLE_ASSOCALPHA},
       {64, 32, 128, 7, 128},
       SampleType::kU8,
       {128, 64, 255, 128}},
      {"grey with an unspecified sample before the alpha",
       {3, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG,
        EXTRASAMPLE_UNSPECIFIED, false, EXTRASAMPLE_UNASSALPHA},
       {1000, 7, 2000},
       SampleType::kU16,
       {1000, 1000, 1000, 2000}},
      {"float rgba",
       {4, 32, SAMPLEFORMAT_IEEEFP},
       {0.25, 1.5, -0.5, 0.75},
       SampleType::kF32,
       {0.25, 1.5, -0.5, 0.75}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spumora_test::TempFolder folder;
    WriteTiff(folder / "a.tif", c.layout, c.values);
    const Image image = ReadImage(folder / "a.tif");
    ASSERT_EQ(image.width, 16);
    EXPECT_EQ(image.sample(), c.sample);
    // The last row shows that reading got to the end of the picture.
    EXPECT_EQ(PixelOf(image, 0, 15), c.first);
    // Odd pixels are zero in each sample, so a wrong step between pixels would show up here. For
    // associated alpha this is also the case of alpha 0, where the colour must come out as 0 and
    // not as the result of a division by zero.
    EXPECT_EQ(PixelOf(image, 1, 15)[0], 0.0f);
  }
}

// Stored rows a b c / d e f (one grey sample each), shown as the Orientation tag says row 0 and
// column 0 lie.
TEST(TiffLayoutTest, EveryOrientationIsShownAsItsTagSays) {
  // `width` and `height` are those of the picture as shown: the last four orientations swap the
  // stored 3 x 2 to 2 x 3. With RIGHTTOP, stored row 0 is the right-hand column and column 0 is
  // the top, so a b c runs down the right side and the rows read d a, e b, f c.
  const struct {
    uint16_t orientation;
    int32_t width, height;
    std::vector<uint8_t> shown;  // row by row
  } cases[] = {
      {ORIENTATION_TOPLEFT, 3, 2, {'a', 'b', 'c', 'd', 'e', 'f'}},
      {ORIENTATION_TOPRIGHT, 3, 2, {'c', 'b', 'a', 'f', 'e', 'd'}},
      {ORIENTATION_BOTRIGHT, 3, 2, {'f', 'e', 'd', 'c', 'b', 'a'}},
      {ORIENTATION_BOTLEFT, 3, 2, {'d', 'e', 'f', 'a', 'b', 'c'}},
      {ORIENTATION_LEFTTOP, 2, 3, {'a', 'd', 'b', 'e', 'c', 'f'}},
      {ORIENTATION_RIGHTTOP, 2, 3, {'d', 'a', 'e', 'b', 'f', 'c'}},
      {ORIENTATION_RIGHTBOT, 2, 3, {'f', 'c', 'e', 'b', 'd', 'a'}},
      {ORIENTATION_LEFTBOT, 2, 3, {'c', 'f', 'b', 'e', 'a', 'd'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    spumora_test::TempFolder folder;
    TIFF* tiff = TIFFOpen((folder / "o.tif").c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 3u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2u);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, c.orientation);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2u);
    uint8_t rows[2][3] = {{'a', 'b', 'c'}, {'d', 'e', 'f'}};
    for (uint32_t y = 0; y < 2; ++y) TIFFWriteScanline(tiff, rows[y], y, 0);
    TIFFClose(tiff);
    // The header alone must already give the turned size, not the stored one.
    const ImageHeader header = ReadImageHeader(folder / "o.tif");
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    const Image image = ReadImage(folder / "o.tif");
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    std::vector<uint8_t> shown;
    for (int32_t y = 0; y < image.height; ++y) {
      // Grey fills all three colours, so channel 0 is enough to get the stored letter back.
      for (int32_t x = 0; x < image.width; ++x) shown.push_back(uint8_t(image.value(x, y, 0)));
    }
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(TiffLayoutTest, UnsupportedLayoutsAreRefusedByName) {
  // Each layout differs from a readable one in a single respect, and `words` is the part of the
  // message that names it. The CMYK file has no extra sample: its four samples are the four inks.
  const struct {
    std::string name;
    TiffLayout layout;
    std::string words;
  } cases[] = {
      {"planes",
       {4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE},
       "separate colour planes"},
      {"tiles",
       {4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNASSALPHA,
        true},
       "tiled"},
      {"signed", {4, 16, SAMPLEFORMAT_INT}, "its samples are 16-bit signed integers"},
      {"32-bit integers", {4, 32, SAMPLEFORMAT_UINT}, "its samples are 32-bit unsigned integers"},
      {"half floats", {4, 16, SAMPLEFORMAT_IEEEFP}, "its samples are 16-bit floats, and TIFF"},
      {"cmyk",
       {4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_SEPARATED, PLANARCONFIG_CONTIG, -1},
       "colour layout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spumora_test::TempFolder folder;
    WriteTiff(folder / "a.tif", c.layout, {1, 2, 3, 4});
    try {
      ReadImage(folder / "a.tif");
      // Reached only when the file was read without an exception; the other cases still run.
      ADD_FAILURE() << "read";
    } catch (const ImageReadError& error) {
      EXPECT_NE(std::string(error.what()).find(c.words), std::string::npos) << error.what();
    }
  }
}

TEST(ExrLayoutTest, MissingAlphaIsOpaqueAndGreyFillsAllColours) {
  // `expected` is straight RGBA. In the premultiplied case the colours 0.5, 0.25 and 0.125 are
  // divided by the alpha 0.5, giving 1, 0.5 and 0.25, while a file without A keeps its colours and
  // gets alpha 1.
  const struct {
    std::string name;
    std::vector<std::string> channels;
    Rgba expected;
  } cases[] = {
      {"rgb",
       {"B", "G", "R"},
       {0.5f, 0.25f, 0.125f, 1.0f}},  // values by channel: B 0.125, G 0.25, R 0.5
      {"grey", {"Y"}, {0.125f, 0.125f, 0.125f, 1.0f}},
      {"premultiplied rgba", {"A", "B", "G", "R"}, {1.0f, 0.5f, 0.25f, 0.5f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spumora_test::TempFolder folder;
    // Both corners are included, so this box is 4 x 3.
    const spumora_test::ExrBox box{0, 0, 3, 2};
    // `channel` is an index into the case's own list, so the value follows the name found there. B
    // and Y both end at the last value, 0.125.
    const auto sample = [&](size_t channel, int32_t, int32_t) {
      const std::string& name = c.channels[channel];
      return name == "A" ? 0.5f : name == "R" ? 0.5f : name == "G" ? 0.25f : 0.125f;
    };
    spumora_test::WriteBytes(folder / "a.exr",
                             spumora_test::CraftExr(c.channels, box, box, sample));
    const Image image = ReadImage(folder / "a.exr");
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 3);
    EXPECT_EQ(image.sample(), SampleType::kF32);
    EXPECT_EQ(PixelOf(image, 3, 2), c.expected);
  }
}

TEST(ExrLayoutTest, TheImageIsTheDisplayWindowWithDataPlacedInIt) {
  spumora_test::TempFolder folder;
  // Data from (2, -1) to (12, 1) in a display window from (0, 0) to (9, 3): its top line and
  // its right part fall outside and are dropped.
  const spumora_test::ExrBox data{2, -1, 12, 1};
  const spumora_test::ExrBox display{0, 0, 9, 3};
  // Channel 0 is A, opaque over the whole data window. The colour encodes its own position, so a
  // shifted row or column gives a wrong number: at x = 3, y = 1 it is 0.031.
  const auto sample = [](size_t channel, int32_t x, int32_t y) {
    return channel == 0 ? 1.0f : float(x * 10 + y) / 1000.0f;
  };
  spumora_test::WriteBytes(folder / "a.exr",
                           spumora_test::CraftExr({"A", "B", "G", "R"}, data, display, sample));
  const Image image = ReadImage(folder / "a.exr");
  ASSERT_EQ(image.width, 10);
  ASSERT_EQ(image.height, 4);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 10; ++x) {
      // Only the left and bottom edges need a test: the data reaches past the top and right of the
      // display window, where the loops stop anyway. Display pixels without data are black with
      // alpha 0.
      const bool covered = x >= 2 && y <= 1;
      const float red = covered ? float(x * 10 + y) / 1000.0f : 0.0f;
      EXPECT_EQ(PixelOf(image, x, y), (Rgba{red, red, red, covered ? 1.0f : 0.0f}))
          << x << ", " << y;
    }
  }
}

TEST(ExrLayoutTest, RegionIsWrittenAsADataWindowInsideTheDisplayWindow) {
  spumora_test::TempFolder folder;
  Image region = Image::Blank(3, 2, SampleType::kF32);
  std::vector<float>& samples = region.all<float>();
  // Four samples make a pixel, so `i` is red and `i + 3` is alpha: the region is opaque red.
  for (size_t i = 0; i < samples.size(); i += 4) samples[i] = samples[i + 3] = 1.0f;
  WriteOptions options;
  options.display_width = 8;
  options.display_height = 5;
  // The region's top left corner within the display window. At 3 x 2 it covers columns 4 to 6 and
  // rows 2 to 3 of the 8 x 5 picture.
  options.data_x = 4;
  options.data_y = 2;
  WriteImage(folder / "r.exr", region, options);
  const Image image = ReadImage(folder / "r.exr");
  // Reading gives the whole display window back, not the 3 x 2 region that was written.
  ASSERT_EQ(image.width, 8);
  ASSERT_EQ(image.height, 5);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const bool inside = x >= 4 && x < 7 && y >= 2 && y < 4;
      EXPECT_EQ(PixelOf(image, x, y)[3], inside ? 1.0f : 0.0f) << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace imageio
