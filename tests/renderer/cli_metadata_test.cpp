// What an input says beside its pixels reaches the outputs that can hold it: an EXR's display and
// data windows and header attributes (chromaticities, owner, ...), a PNG's colour chunks (gAMA,
// cHRM, sRGB, iCCP), a TIFF's ICC profile. What an output cannot hold, and what the image left
// out of the file (overscan, other channels), is said in one line on standard error.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <ImfChannelList.h>
#include <ImfChromaticitiesAttribute.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfStringAttribute.h>

#include <map>
#include <string>
#include <vector>

#include "imageio/png/png_structure.h"
#include "tests/renderer/cli_support.h"
#include "tests/renderer/crafted_files.h"
#include "tests/renderer/temp_folder.h"

namespace spumora_test {
namespace {

namespace fs = std::filesystem;

// The order is red, green, blue, white. These are not OpenEXR's default (Rec. 709) primaries, so a
// header filled with defaults would fail the comparison below.
const Imf::Chromaticities kWideGamut(Imath::V2f(0.7347f, 0.2653f), Imath::V2f(0.1152f, 0.8264f),
                                     Imath::V2f(0.1566f, 0.0177f), Imath::V2f(0.3457f, 0.3585f));

// An Imath box includes its max corner, hence the - 1: Box(100, 200, 32, 16) runs from (100,200)
// to (131,215).
Imath::Box2i Box(int x, int y, int width, int height) {
  return Imath::Box2i(Imath::V2i(x, y), Imath::V2i(x + width - 1, y + height - 1));
}

// An opaque grey EXR with the given windows and channels, chromaticities and an owner.
void WriteExr(const fs::path& path, const Imath::Box2i& display, const Imath::Box2i& data,
              const std::vector<std::string>& channels) {
  Imf::Header header(display, data);
  for (const std::string& name : channels) header.channels().insert(name, Imf::Channel(Imf::FLOAT));
  header.insert("chromaticities", Imf::ChromaticitiesAttribute(kWideGamut));
  header.insert("owner", Imf::StringAttribute("Spumora tests"));
  const int width = data.max.x - data.min.x + 1, height = data.max.y - data.min.y + 1;
  // All channels but A share one plane of 0.5; A gets its own plane of ones. Both must live until
  // writePixels has read them, as the frame buffer holds only pointers.
  std::vector<float> plane(size_t(width * height), 0.5f), opaque(plane.size(), 1.0f);
  Imf::FrameBuffer frame;
  for (const std::string& name : channels) {
    // OpenEXR finds a pixel by its absolute coordinates, at base + x * xStride + y * yStride, so
    // the base is moved back by the window's corner. With a corner of (100,200) and a width of 32
    // that is 100 + 6400 = 6500 floats, and pixel (100,200) lands on element 0.
    float* base = (name == "A" ? opaque : plane).data() - data.min.x - data.min.y * width;
    frame.insert(name, Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(base), sizeof(float),
                                  sizeof(float) * size_t(width)));
  }
  Imf::OutputFile file(path.c_str(), header);
  file.setFrameBuffer(frame);
  file.writePixels(height);
}

// Empty `items` stand for silence. The tests compare the result with the whole of standard error,
// so the wording and the final newline count.
std::string NoteOf(const fs::path& input, const std::string& items) {
  return items.empty() ? ""
                       : "spumora-render: not carried from '" + input.string() +
                             "' to the output: " + items + "\n";
}

TEST(CliMetadata, AnExrsWindowsAndAttributesReachAnExrAndTheRestIsSaid) {
  const Imath::Box2i display = Box(100, 200, 32, 16);
  // `data` is the input's data window. The region is counted from the display window's corner:
  // 4,2,20,10 with a corner at (100,200) gives a written window at (104,202) of 16 x 8. The
  // overscan case has 10 more pixels on each side, and the output's data window is expected to be
  // cut back to the display window.
  const struct {
    std::string name;
    Imath::Box2i data;
    std::vector<std::string> channels;
    std::vector<std::string> more;
    std::string output;
    Imath::Box2i written_data;  // EXR outputs
    std::string note;
  } cases[] = {
      {"placed display window", display, {"A", "B", "G", "R"}, {}, "out.exr", display, ""},
      {"a region of it",
       display,
       {"A", "B", "G", "R"},
       {"--region", "4,2,20,10"},
       "out.exr",
       Box(104, 202, 16, 8),
       ""},
      {"a depth channel",
       display,
       {"A", "B", "G", "R", "Z"},
       {},
       "out.exr",
       display,
       "the channel Z"},
      {"overscan",
       Box(90, 190, 52, 36),
       {"B", "G", "R"},
       {},
       "out.exr",
       display,
       "the overscan outside the display window"},
      {"to PNG",
       display,
       {"A", "B", "G", "R"},
       {},
       "out.png",
       {},
       "the display window's position (100,200), which only EXR holds; the EXR header's "
       "chromaticities, owner, which only EXR holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteExr(folder / "in.exr", display, c.data, c.channels);
    std::vector<std::string> args = {
        "--quiet", "--bubble-amount",           "0", "-i", (folder / "in.exr").string(),
        "-o",      (folder / c.output).string()};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Outcome outcome = RunRenderer(args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, NoteOf(folder / "in.exr", c.note));
    // The PNG case ends here, as it has no EXR header to read; its `written_data` is left empty.
    if (c.output != "out.exr") continue;
    Imf::InputFile written((folder / "out.exr").c_str());
    EXPECT_EQ(written.header().displayWindow(), display);
    EXPECT_EQ(written.header().dataWindow(), c.written_data);
    const auto* chromaticities =
        written.header().findTypedAttribute<Imf::ChromaticitiesAttribute>("chromaticities");
    ASSERT_NE(chromaticities, nullptr);
    EXPECT_EQ(chromaticities->value().red, kWideGamut.red);
    EXPECT_EQ(chromaticities->value().white, kWideGamut.white);
    const auto* owner = written.header().findTypedAttribute<Imf::StringAttribute>("owner");
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->value(), "Spumora tests");
  }
}

TEST(CliMetadata, APngsColourChunksReachAPngAndATiffsProfileATiff) {
  const Bytes gamma = {0, 0, 0xb1, 0x8f};  // 1 / 2.2
  Bytes chromaticities;
  // Eight big-endian numbers in units of 1/100000, in PNG's order of white, red, green, blue:
  // 31270 is a white x of 0.3127.
  for (const uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u})
    PutBigEndian32(chromaticities, v);
  // The order matters: the note for TIFF lists the names in it, and the check on the PNG compares
  // chunk by chunk at the same index.
  const std::vector<PngChunk> chunks = {{"gAMA", gamma}, {"cHRM", chromaticities}, {"sRGB", {0}}};
  // Only the bytes are compared at the end, so the profile needs no valid ICC structure.
  const Bytes profile = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'I', 'C', 'C', ' ',
                         'b', 'u', 't', ' ', 'c', 'a', 'r', 'r', 'i', 'e', 'd'};
  for (const std::string output : {"out.png", "out.tif"}) {
    SCOPED_TRACE(output);
    TempFolder folder;
    WriteBytes(folder / "in.png",
               CraftPng(4, 2, 8, 2, std::vector<Bytes>(2, Bytes(12, 100)), chunks));
    const Outcome outcome = RunRenderer(
        {"--quiet", "-i", (folder / "in.png").string(), "-o", (folder / output).string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    if (output == "out.tif") {
      EXPECT_EQ(outcome.err, NoteOf(folder / "in.png",
                                    "the PNG colour chunks gAMA, cHRM, sRGB, carried to PNG only"));
      // A TIFF's profile reaches the next TIFF.
      TIFF* tiff = TIFFOpen((folder / "out.tif").c_str(), "r+");
      ASSERT_NE(tiff, nullptr);
      // TIFFSetField takes variable arguments, so the count must be passed as the exact 32-bit
      // type. The directory is then rewritten and the file closed before the renderer opens it as
      // its input.
      TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(profile.size()), profile.data());
      TIFFRewriteDirectory(tiff);
      TIFFClose(tiff);
      const Outcome again = RunRenderer(
          {"--quiet", "-i", (folder / "out.tif").string(), "-o", (folder / "again.tif").string()});
      ASSERT_EQ(again.status, 0) << again.err;
      EXPECT_EQ(again.err, "");
      tiff = TIFFOpen((folder / "again.tif").c_str(), "r");
      ASSERT_NE(tiff, nullptr);
      uint32_t size = 0;
      void* data = nullptr;
      // The pointer leads into memory that belongs to the open TIFF, so the bytes are compared
      // before TIFFClose.
      ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &size, &data));
      EXPECT_EQ(Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size), profile);
      TIFFClose(tiff);
      // This pass wrote no out.png, which the checks below read.
      continue;
    }
    EXPECT_EQ(outcome.err, "");
    const imageio::detail::PngHeader written =
        imageio::detail::CheckPngStructure(ReadBytes(folder / "out.png"));
    // An ASSERT, since the loop below indexes the written chunks by the size of `chunks`.
    ASSERT_EQ(written.colour_chunks.size(), chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_EQ(written.colour_chunks[i].type, chunks[i].type);
      EXPECT_EQ(written.colour_chunks[i].data, chunks[i].data);
    }
  }
}

}  // namespace
}  // namespace spumora_test
