// Images through standard input and standard output: "-" reads one still layer from a pipe or
// a shell's `<`, told by its content, and writes a single PNG frame to standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/renderer/cli_support.h"
#include "tests/renderer/temp_folder.h"

namespace spumora_test {
namespace {

namespace fs = std::filesystem;

// Small files of each format, rendered from the card, and what a render of each gives.
class Streams : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so every test has its own three plates and may add files
  // beside them.
  void SetUp() override {
    RenderOrFail({"--card", "32x18", "--quiet", "-o", (folder_ / "plate.png").string()});
    // Rendered at 32 bits, unlike the other two plates, so a frame made from the EXR is compared
    // with a render of the EXR and not of the PNG.
    RenderOrFail(
        {"--card", "32x18", "--quiet", "--depth", "32", "-o", (folder_ / "plate.exr").string()});
    RenderOrFail({"--card", "32x18", "--quiet", "-o", (folder_ / "plate.tif").string()});
  }
  // The bytes of a plate, to be fed to the program as a stream.
  std::string File(const std::string& name) const { return FileText(folder_ / name); }
  // The PNG a render of `input` writes.
  std::string RenderedFrom(const std::string& input) const {
    // The input's whole name goes into the output's, as in from_plate.exr.png, so references for
    // different plates do not overwrite one another or the plates.
    const fs::path out = folder_ / ("from_" + input + ".png");
    // The input is named by its path here, which makes this the reference for the same bytes
    // arriving through a stream. The options must match those of the streamed render, --background
    // included, or the two PNGs would differ for another reason.
    RenderOrFail(
        {"--quiet", "--background", "input", "-i", (folder_ / input).string(), "-o", out.string()});
    return FileText(out);
  }
  TempFolder folder_;
};

// Each case feeds bytes to the program and checks its exit status and message. A success must also
// give the PNG that the named file gives, and a refusal must leave no output. In the table, status
// 2 goes with an option that does not suit a stream and 3 with content that cannot be read.
TEST_F(Streams, StandardInputGivesOneStillLayerToldByItsContent) {
  struct Case {
    std::string name;
    // The bytes themselves, not a file name; this lets a case send two images in a row or only the
    // first 100 bytes of one.
    std::string input;
    InputThrough through;
    std::vector<std::string> args;
    int status;
    std::string words;  // in the message; the rendered image must match `input`'s on success
  };
  // Read once for the table; the check after a successful render compares against these strings to
  // find which plate was sent.
  const std::string png = File("plate.png"), exr = File("plate.exr"), tif = File("plate.tif");
  const std::vector<Case> cases = {
      {"a PNG through a pipe", png, InputThrough::kPipe, {"-i", "-"}, 0, ""},
      {"a PNG through a pipe as /dev/stdin", png, InputThrough::kPipe, {"-i", "/dev/stdin"}, 0, ""},
      {"an EXR from a file", exr, InputThrough::kFile, {"-i", "-"}, 0, ""},
      {"an EXR through a pipe",
       exr,
       InputThrough::kPipe,
       {"-i", "-"},
       3,
       "spumora-render: cannot read standard input: it carries an EXR image, and EXR files are "
       "read only from regular files, which the reader can move about in; save the stream to a "
       "file first (a pipe can carry PNG)\n"},
      {"a TIFF through a pipe as /dev/stdin",
       tif,
       InputThrough::kPipe,
       {"-i", "/dev/stdin"},
       3,
       "cannot read '/dev/stdin': it carries a TIFF image, and TIFF files are read only"},
      {"two PNGs, as image2pipe sends a clip",
       png + png,
       InputThrough::kPipe,
       {"-i", "-"},
       3,
       "cannot read standard input: it goes on after its first image; a pipe is read once and "
       "gives one still layer for every frame, so it must carry a single PNG image (for a layer "
       "per frame, write the images to numbered files and give their pattern, as in -i "
       "frames/f_####.png)\n"},
      {"nothing",
       "",
       InputThrough::kPipe,
       {"-i", "-"},
       3,
       "cannot read standard input: nothing came through it; it should carry a PNG image\n"},
      {"text",
       "hello\n",
       InputThrough::kPipe,
       {"-i", "-"},
       3,
       "what comes through it is not a PNG image"},
      {"a PNG cut short",
       png.substr(0, 100),
       InputThrough::kPipe,
       {"-i", "-"},
       3,
       "cannot read standard input: the file is truncated\n"},
      {"an offset, which needs a sequence",
       png,
       InputThrough::kPipe,
       {"-i", "-", "--input-offset", "2"},
       2,
       "--input-offset: '2' needs an --input sequence, but standard input (-i -) is read once "
       "and gives a single still layer for every frame\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = folder_ / "out.png";
    // The cases share one output path, so the image of an earlier success must go first. Otherwise
    // a refusal would seem to have written a file, or a render that wrote nothing could be
    // compared by its predecessor's image.
    fs::remove(out);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--quiet", "--background", "input", "-o", out.string()});
    const Outcome outcome = RunRendererWithInput(args, c.input, c.through);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    // Looks for the words anywhere in the message, so a case may give the full text or only the
    // part that matters.
    EXPECT_NE(outcome.err.find(c.words), std::string::npos) << outcome.err;
    if (c.status != 0) {
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    // Two plates are enough to choose from because the TIFF is sent only in a case that is
    // refused.
    const std::string from = c.input == exr ? "plate.exr" : "plate.png";
    EXPECT_EQ(FileText(out), RenderedFrom(from));
  }
}

// The TIFF is given under a name without an extension and must render to the same bytes as under
// its own name.
TEST_F(Streams, AFileWhoseNameSaysNoFormatIsToldByItsContent) {
  // The original stays in place, since the reference below is rendered from it.
  fs::copy_file(folder_ / "plate.tif", folder_ / "plate");
  const fs::path out = folder_ / "out.png";
  RenderOrFail(
      {"--quiet", "--background", "input", "-i", (folder_ / "plate").string(), "-o", out.string()});
  EXPECT_EQ(FileText(out), RenderedFrom("plate.tif"));
}

TEST_F(Streams, StandardOutputTakesASinglePngFrame) {
  // The child's standard output goes to a log file, so the PNG comes back whole in `out`, zero
  // bytes included.
  const Outcome written = RunRenderer({"--quiet", "--card", "32x18", "-f", "3", "-o", "-"});
  ASSERT_EQ(written.status, 0) << written.err;
  const fs::path file = folder_ / "frame.png";
  RenderOrFail({"--quiet", "--card", "32x18", "-f", "3", "-o", file.string()});
  // Equal to the byte, so a single line of text printed among the image data would fail here.
  EXPECT_EQ(written.out, FileText(file));

  struct Refusal {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {{"-f", "0-1", "-o", "-"},
       "spumora-render: --output: '-' is standard output, which takes a single PNG frame, but 2 "
       "frames are to be rendered; give a file pattern such as out/shot_####.png\n"},
      {{"--info", "-o", "-"},
       "spumora-render: --output: '-' is standard output, where --about, --info and "
       "--list-controls print; write the frame to a file\n"},
  };
  for (const Refusal& refusal : refusals) {
    // Options common to both refusals. The card supplies the layer, so what is refused is the use
    // of standard output.
    std::vector<std::string> args = {"--quiet", "--card", "32x18"};
    args.insert(args.end(), refusal.args.begin(), refusal.args.end());
    const Outcome outcome = RunRenderer(args);
    EXPECT_EQ(outcome.status, 2);
    // Compares the message up to a closing "(see" remark. When there is none, find gives npos and
    // the whole text is compared.
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find("(see")), refusal.message);
    EXPECT_EQ(outcome.out, "") << "nothing is written to standard output";
  }
}

}  // namespace
}  // namespace spumora_test
