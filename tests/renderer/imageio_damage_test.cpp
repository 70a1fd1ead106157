// Files that are missing, damaged, cut short, misnamed or absurdly large give an ImageReadError
// naming the file and the trouble, and never a crash. Sizes are judged from the header, before
// anything is allocated for the pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "tests/renderer/crafted_files.h"
#include "tests/renderer/temp_folder.h"

namespace imageio {
namespace {

using spumora_test::Bytes;

// Gives the text of the ImageReadError that reading throws, or an empty string when the file was
// read. Another kind of exception is not caught here and fails the test that called. Looking for a
// non-empty word in the result therefore checks two things at once: that the file was refused and
// that the message says so.
std::string ReadFailure(const std::filesystem::path& path, const ReadOptions& options = {}) {
  try {
    ReadImage(path, options);
  } catch (const ImageReadError& error) {
    return error.what();
  }
  return "";
}

// 37 and 256 share no factor, so the samples run through all 256 values before the pattern
// repeats: 0, 37, 74, 111, and so on. The 64 x 48 picture has 12288 samples, alpha included.
Image SmallPicture() {
  Image image = Image::Blank(64, 48, SampleType::kU8);
  std::vector<uint8_t>& samples = image.all<uint8_t>();
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t((i * 37) % 256);
  return image;
}

const char* const kFormats[] = {"a.png", "a.tif", "a.exr"};

TEST(ImageDamageTest, CutShortOrEmptiedFilesAreRefused) {
  for (const char* name : kFormats) {
    spumora_test::TempFolder folder;
    WriteImage(folder / name, SmallPicture());
    const Bytes whole = spumora_test::ReadBytes(folder / name);
    // The share is taken of the size less one, so at least one byte is lost at each step and 0.0
    // leaves an empty file. A file of 5002 bytes cut to 0.99 keeps 4950 of them.
    for (const double kept : {0.0, 0.001, 0.05, 0.5, 0.9, 0.99}) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(kept));
      const Bytes cut(whole.begin(), whole.begin() + long(double(whole.size() - 1) * kept));
      const std::filesystem::path path = folder / ("cut-" + std::string(name));
      spumora_test::WriteBytes(path, cut);
      const std::string message = ReadFailure(path);
      // A file that was read after all gives an empty message, which cannot hold the path, so this
      // fails for it too.
      EXPECT_NE(message.find(path.string()), std::string::npos) << message;
    }
  }
}

// Damage inside the data may go unnoticed by a format without checksums; it must never crash,
// and whatever is read has the size the header gives.
TEST(ImageDamageTest, CorruptedBytesGiveAnErrorOrAnImageNeverACrash) {
  for (const char* name : kFormats) {
    spumora_test::TempFolder folder;
    WriteImage(folder / name, SmallPicture());
    const Bytes whole = spumora_test::ReadBytes(folder / name);
    for (const size_t stride : {7u, 31u, 97u, 1009u}) {
      SCOPED_TRACE(std::string(name) + " every " + std::to_string(stride) + "th byte");
      Bytes damaged = whole;
      // Damage starts at the tenth byte, which leaves the PNG signature, the TIFF header and the
      // EXR magic and version whole, so the reader gets past its first look at the file. XOR with
      // a non-zero value changes each byte it touches.
      for (size_t i = 9; i < damaged.size(); i += stride) damaged[i] ^= 0x5a;
      const std::filesystem::path path = folder / ("bad-" + std::string(name));
      spumora_test::WriteBytes(path, damaged);
      // Both outcomes pass, but only an ImageReadError counts as a refusal; another exception
      // escapes and fails the test.
      try {
        const Image image = ReadImage(path);
        // The damage may have changed the size in the header, so the count is held against the
        // image's own width and height, with four samples a pixel, not against 64 x 48.
        EXPECT_EQ(image.sample_count(), size_t(image.width) * size_t(image.height) * 4);
      } catch (const ImageReadError& error) {
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
      }
    }
  }
}

TEST(ImageDamageTest, WrongContentMissingFilesFoldersAndUnknownTypesAreNamed) {
  spumora_test::TempFolder folder;
  WriteImage(folder / "real.png", SmallPicture());
  WriteImage(folder / "real.tif", SmallPicture());
  const Bytes png = spumora_test::ReadBytes(folder / "real.png");
  const Bytes tiff = spumora_test::ReadBytes(folder / "real.tif");
  spumora_test::WriteBytes(folder / "png.tif", png);
  spumora_test::WriteBytes(folder / "png.exr", png);
  spumora_test::WriteBytes(folder / "tiff.png", tiff);
  spumora_test::WriteBytes(folder / "text.png", Bytes{'h', 'e', 'l', 'l', 'o'});
  // Sound PNG data under an extension the reader does not know: the name decides, not the content.
  spumora_test::WriteBytes(folder / "picture.jpg", png);
  std::filesystem::create_directory(folder / "folder.png");
  // Empty `words` are found in every message, so the first two cases ask only that the file is
  // refused and named.
  const struct {
    std::string name;
    std::string words;
  } cases[] = {
      {"png.tif", ""},
      {"png.exr", ""},
      {"tiff.png", "not a PNG file"},
      {"text.png", "not a PNG file"},
      {"missing.png", "No such file"},
      {"folder.png", "folder"},
      {"picture.jpg", "unknown image type"},
  };
  for (const auto& c : cases) {
    const std::string message = ReadFailure(folder / c.name);
    EXPECT_NE(message.find((folder / c.name).string()), std::string::npos)
        << c.name << ": " << message;
    EXPECT_NE(message.find(c.words), std::string::npos) << c.name << ": " << message;
  }
}

// Headers that claim sizes whose pixels could never be allocated: the refusal names the size
// and the limit, which it could not do had the reader tried to allocate first.
TEST(ImageSizeTest, HugeHeadersAreRefusedBeforeAllocation) {
  spumora_test::TempFolder folder;
  // At 16 bits and four channels this is 900000 x 900000 x 8 bytes, about 6.5 terabytes.
  const uint32_t huge = 900000;
  spumora_test::WriteBytes(folder / "huge.png", spumora_test::CraftPng(huge, huge, 16, 6, {}));
  spumora_test::WriteBytes(folder / "huge.tif",
                           spumora_test::CraftTiffHeader(huge, huge, Bytes(16, 0)));
  // EXR boxes include their last row and column, hence the minus one: 0 to 899999 is 900000 wide,
  // and 0 to 3 is 4 wide.
  const spumora_test::ExrBox huge_box{0, 0, int32_t(huge) - 1, int32_t(huge) - 1};
  const spumora_test::ExrBox small_box{0, 0, 3, 3};
  const auto zero = [](size_t, int32_t, int32_t) { return 0.0f; };
  // The two EXR files have one huge window each, first the data and then the display window, so a
  // check of either one alone would let the other file through.
  spumora_test::WriteBytes(folder / "huge-data.exr",
                           spumora_test::CraftExr({"R"}, huge_box, small_box, zero, false));
  spumora_test::WriteBytes(folder / "huge-display.exr",
                           spumora_test::CraftExr({"R"}, small_box, huge_box, zero));
  for (const char* name : {"huge.png", "huge.tif", "huge-data.exr", "huge-display.exr"}) {
    const std::string message = ReadFailure(folder / name);
    EXPECT_NE(message.find("900000 x 900000"), std::string::npos) << name << ": " << message;
    EXPECT_NE(message.find("30000"), std::string::npos) << name << ": " << message;
  }
}

// The longest side counts, not the area: 30001 x 1 is a tiny picture and still one over the
// default. The limit itself is allowed, as max_size 30001 reads that same file, while 63 refuses
// 64 x 48 for its width.
TEST(ImageSizeTest, TheLimitIsTheLongestSideAllowedAndCanBeRaised) {
  for (const char* name : kFormats) {
    spumora_test::TempFolder folder;
    WriteImage(folder / name, Image::Blank(30001, 1, SampleType::kU8));
    EXPECT_NE(ReadFailure(folder / name).find("30001 x 1"), std::string::npos) << name;
    ReadOptions raised;
    raised.max_size = 30001;
    EXPECT_EQ(ReadImage(folder / name, raised).width, 30001) << name;
    ReadOptions lowered;
    lowered.max_size = 63;
    WriteImage(folder / name, SmallPicture());
    EXPECT_NE(ReadFailure(folder / name, lowered).find("64 x 48"), std::string::npos) << name;
  }
}

TEST(ImageSizeTest, ZeroSizedImagesAreRefused) {
  spumora_test::TempFolder folder;
  spumora_test::WriteBytes(folder / "zero.png", spumora_test::CraftPng(0, 5, 8, 6, {}, {}, false));
  spumora_test::WriteBytes(folder / "zero.tif", spumora_test::CraftTiffHeader(0, 5, Bytes(16, 0)));
  for (const char* name : {"zero.png", "zero.tif"}) {
    // The wording is left open here; an empty string would mean that the file was read.
    EXPECT_NE(ReadFailure(folder / name), "") << name;
  }
}

}  // namespace
}  // namespace imageio
