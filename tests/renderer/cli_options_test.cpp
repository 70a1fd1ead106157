// The command line as users type it: every malformed or out-of-range value is refused with exit
// status 2 and a message that names the option and the value, before anything is written; the
// accepted forms of frame lists and output patterns name the files they should.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/renderer/cli_support.h"
#include "tests/renderer/temp_folder.h"

namespace spumora_test {
namespace {

// One refused command line. Each entry of words must occur somewhere in standard error, in no set
// order; an entry that ends in a newline also fixes where the message's line ends.
struct UsageCase {
  std::vector<std::string> args;  // the output goes into the test's folder unless given
  std::vector<std::string> words;
};

// Each case is completed with a card, --quiet and an output pattern where it has none of its own,
// so that the value under test is the one thing left to refuse. The program must then exit with
// status 2, say every expected word and leave the folder empty.
TEST(CliOptions, BadValuesAreUsageErrorsNamingTheOptionAndValue) {
  const std::vector<UsageCase> cases = {
      {{"--bogus"}, {"--bogus"}},
      {{"--depth", "12"}, {"--depth: '12' is not 8, 16 or 32 bits per channel (32 is float)\n"}},
      {{"--frames", "5-2"}, {"--frames", "'5-2'", "reversed"}},
      {{"--frames", "1,,2"}, {"--frames"}},
      {{"--frames", "0-10x0"}, {"--frames", "0-10x0"}},
      {{"--fps", "0"}, {"--fps", "'0'"}},
      {{"--fps", "24.5"}, {"--fps", "'24.5'"}},
      {{"--fps", "1/0"}, {"--fps", "'1/0'"}},
      {{"--resolution", "double"}, {"--resolution", "'double'"}},
      {{"--pixel-aspect", "0/1"}, {"--pixel-aspect", "'0/1'"}},
      {{"--shutter-angle", "-10"}, {"--shutter-angle", "'-10'", "0 to 720"}},
      {{"--shutter-angle", "nan"}, {"--shutter-angle", "'nan'"}},
      {{"--shutter-angle", "721"}, {"--shutter-angle", "'721'"}},
      {{"--quality", "best"}, {"--quality", "best"}},
      {{"--region", "0,0,10"}, {"--region", "'0,0,10'"}},
      {{"--region", "10,0,5,5"}, {"--region", "'10,0,5,5'", "empty"}},
      {{"--region", "0,0,200,20"}, {"--region", "'0,0,200,20'", "160x90"}},
      {{"--background", "#12345"}, {"--background", "'#12345'"}},
      {{"--threads", "0"}, {"--threads: '0' is not a whole number of threads from 1 to 1024\n"}},
      {{"--threads", "abc"},
       {"--threads: 'abc' is not a whole number of threads from 1 to 1024\n"}},
      {{"--max-size", "0"},
       {"--max-size: '0' is not a whole number of pixels from 1 to 2147483647\n"}},
      {{"--contact-sheet", "sheet.png", "--columns", "0", "a.png"},
       {"--columns: '0' is not a whole number of thumbnails a row from 1 to 1000\n"}},
      {{"--contact-sheet", "sheet.png", "--thumb-width", "wide", "a.png"},
       {"--thumb-width: 'wide' is not a whole number of pixels from 1 to 30000\n"}},
      {{"--card", "0x10"}, {"--card", "'0x10'"}},
      {{"--max-size", "-5"}, {"--max-size", "-5"}},
      {{"--bubble-amount", "6000"}, {"--bubble-amount", "'6000'", "0 to 5000"}},
      {{"--bubble-speed", "-31"}, {"--bubble-speed", "'-31'", "-30 to 30"}},
      {{"--bubble-size", "0:4,10:0.5"}, {"--bubble-size", "'0.5'", "1 to 50"}},
      {{"--wobble-amplitude", "0:1,x:2"}, {"--wobble-amplitude", "'x:2'"}},
      {{"--wobble-frequency", "0:1,0:2"}, {"--wobble-frequency", "two keys at frame 0"}},
      {{"--reflection-type", "gold"}, {"--reflection-type", "'gold'", "Liquid", "Metal"}},
      {{"--shading-type", "6"}, {"--shading-type", "'6'"}},
      {{"--exr-half"}, {"--exr-half"}},
      {{"--png-compression", "huge"}, {"--png-compression", "huge"}},
      {{"--exr-compression", "zip"}, {"--exr-compression", "'zip'", ".exr"}},
      {{"--exr-compression", "lz4"}, {"--exr-compression", "lz4"}},
      {{"--tiff-compression", "jpeg"}, {"--tiff-compression", "jpeg"}},
      {{"--tiff-compression", "lzw"}, {"--tiff-compression", "'lzw'", ".tif"}},
      {{"--input-offset", "5"}, {"--input-offset"}},
      {{"--input", "a.png", "--card", "64x64"}, {"--card", "--input"}},
      {{"stray.png"}, {"'stray.png'", "--contact-sheet"}},
      {{"-o", "shot.png", "-f", "0-3"}, {"--output", "'shot.png'", "4 frames"}},
      {{"-o", "shot_####.jpg"}, {"--output", "'shot_####.jpg'"}},
      {{"-o", "shot_%04x.png"}, {"--output", "'shot_%04x.png'"}},
      {{"-o", "shot_##_##.png", "-f", "0-1"}, {"--output", "more than one frame field"}},
      {{"-o", "a_####.png", "-f", "2147483647", "--fps", "30000/1001"},
       {"--frames", "'2147483647'"}},
      {{}, {"nothing to do", "--output"}},
  };
  for (const UsageCase& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    TempFolder folder;
    // The card's size matters to the region case: 0,0,200,20 is refused because it reaches past
    // 160 pixels, and the message must name 160x90.
    std::vector<std::string> args = {"--card", "160x90", "--quiet"};
    // A case with its own --card gets no default one, since an option given twice is a different
    // mistake with a different message.
    const bool card_given = std::find(c.args.begin(), c.args.end(), "--card") != c.args.end();
    if (card_given) args = {"--quiet"};
    // Only the short spelling is looked for, so a case that sets its own output has to write -o,
    // not --output.
    const bool output_given = std::find(c.args.begin(), c.args.end(), "-o") != c.args.end();
    // The case without arguments gets no output either, because the missing output is what it
    // tests. The .png pattern also serves the --exr-compression zip and --tiff-compression lzw
    // cases: both values are valid ones, refused because the output is of another type.
    if (!output_given && !c.args.empty())
      args.insert(args.end(), {"-o", (folder / "frame_####.png").string()});
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome outcome = RunRenderer(args);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    for (const std::string& word : c.words)
      EXPECT_NE(outcome.err.find(word), std::string::npos) << outcome.err;
    // A refusal has to come before any output is created, so not even a temporary file may be
    // here.
    EXPECT_TRUE(folder.Names().empty());
  }
}

// The mistakes the command-line library catches itself are said as every other refusal is: the
// option, what was given and what it takes, never the library's own words.
TEST(CliOptions, CommandLineMistakesAreSaidInTheProgramsWords) {
  // Unlike the cases above, these fix the whole message, so a change of wording in the program has
  // to be repeated here. They cover repeated options, missing values, unknown options, a switch
  // given a value, and options that conflict or need another.
  const struct {
    std::vector<std::string> args;
    // File names stand here as they do in args, without the folder; the loop below puts the
    // folder's path in before the comparison.
    std::string message;  // after "spumora-render: ", before the pointer to --help
  } cases[] = {
      {{"-o", "a.png", "-o", "b.png"},
       "--output: given 2 times, 'a.png' and 'b.png'; give it once, with PATTERN, e.g. --output "
       "out/shot_####.png, --output out.mov or --output -"},
      {{"-o", "a.png", "--fps", "24", "--fps", "25", "--fps", "30"},
       "--fps: given 3 times, '24', '25' and '30'; give it once, with RATE, e.g. --fps "
       "30000/1001"},
      {{"-o", "a.png", "--quality", "best"}, "--quality: 'best' is not high or draft"},
      {{"-o", "a.png", "--png-compression", "best"},
       "--png-compression: 'best' is not fast, default or small"},
      {{"-o", "a.exr", "--exr-compression", "lz4"},
       "--exr-compression: 'lz4' is not none, rle, zips, zip, piz, pxr24, b44, dwaa or dwab"},
      {{"-o", "a.tif", "--tiff-compression", "jpeg"},
       "--tiff-compression: 'jpeg' is not none, lzw or deflate"},
      {{"-o"},
       "--output: no value given; it takes PATTERN, e.g. --output out/shot_####.png, --output "
       "out.mov or --output -"},
      {{"-o", "a.png", "--frames"}, "--frames: no value given; it takes LIST, e.g. --frames 0-47"},
      {{"-o", "-f", "0-3"},
       "--output: no value given before '-f'; it takes PATTERN, e.g. --output out/shot_####.png, "
       "--output out.mov or --output -"},
      {{"--bubble-speed", "--frames", "3", "-o", "a.png"},
       "--bubble-speed: no value given before '--frames'; it takes VALUE, e.g. --bubble-speed 1 "
       "or --bubble-speed 0:1,47:5"},
      {{"-o", "a.png", "--bogus"}, "unknown option '--bogus'"},
      {{"-o", "a.png", "--frame=3"}, "unknown option '--frame' (did you mean --frames?)"},
      {{"-o", "a.png", "--bogus", "--other"}, "unknown options '--bogus' and '--other'"},
      {{"-o", "a.png", "--legacy=maybe"},
       "--legacy: 'maybe' is not a value it takes; it is a switch, given alone (--legacy)"},
      {{"-o", "a.png", "--input-offset", "3"}, "--input-offset: '3' needs an --input sequence"},
      {{"-o", "a.png", "-i", "x.png", "--card", "9x9"},
       "--card: '9x9' is the size of the built-in card, which --input 'x.png' replaces; give one "
       "of them"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    TempFolder folder;
    std::vector<std::string> args = {"--quiet"};
    // An argument with a dot is taken for a file name and moved into the folder, so that anything
    // written by mistake would be seen there. No other argument in these cases may hold a dot: a
    // value such as 24.5 would turn into a path.
    for (const std::string& arg : c.args)
      args.push_back(arg.find('.') != std::string::npos ? (folder / arg).string() : arg);
    const Outcome outcome = RunRenderer(args);
    EXPECT_EQ(outcome.status, 2);
    // The pointer to --help ends each refusal on a line of its own.
    std::string expected = "spumora-render: " + c.message + "\n(see spumora-render --help)\n";
    for (const std::string& arg : c.args) {
      if (arg.find('.') == std::string::npos) continue;
      // The program repeats the full path it was given, so each quoted file name in the expected
      // text is replaced by that path. Only quoted names match, which leaves examples such as
      // out.mov alone. The search resumes one character past the opening quote; in the new text
      // the name follows a folder separator, not a quote, so it is not found again and the loop
      // ends.
      for (size_t at = expected.find("'" + arg + "'"); at != std::string::npos;
           at = expected.find("'" + arg + "'", at + 1))
        expected.replace(at + 1, arg.size(), (folder / arg).string());
    }
    EXPECT_EQ(outcome.err, expected);
    EXPECT_TRUE(folder.Names().empty());
  }
}

// The frame lists cover a single frame, steps written with x and with a colon (0-10x5 gives 0, 5
// and 10), a list out of order, and a range of negative frames (-2--1 is -2 to -1). In the
// patterns, #### and %03d pad with zeros to four and three digits, and the minus sign is not
// counted: frame -1 becomes f_-0001.png.
TEST(CliOptions, FrameListsAndPatternsNameTheFilesWritten) {
  const struct {
    std::string frames;
    std::string pattern;
    // In sorted order, as text and not as numbers: f_-0001.png comes before f_-0002.png although
    // frame -2 is the lower one.
    std::vector<std::string> files;
  } cases[] = {
      {"3", "single.png", {"single.png"}},
      {"0-10x5", "f_####.png", {"f_0000.png", "f_0005.png", "f_0010.png"}},
      {"0-4:2", "f_%03d.png", {"f_000.png", "f_002.png", "f_004.png"}},
      {"7,2", "f_#.tif", {"f_2.tif", "f_7.tif"}},
      {"-2--1", "f_####.png", {"f_-0001.png", "f_-0002.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames + " " + c.pattern);
    TempFolder folder;
    RenderOrFail({"--card", "64x36", "--quiet", "--bubble-amount", "20", "-f", c.frames, "-o",
                  (folder / c.pattern).string()});
    std::vector<std::string> names = folder.Names();
    // Sorted so that the order in which the folder lists its files does not matter. The comparison
    // is of the full list, so a leftover file fails it too.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.files);
  }
}

// The test does not create sub/dir, so the renderer has to make both folders. %d without a width
// adds no zeros, and %% stands for a single percent sign, so frame 12 is written as f_12_100%.png.
TEST(CliOptions, PercentAndFolderPatternsWriteWhereTheyPoint) {
  TempFolder folder;
  RenderOrFail({"--card", "64x36", "--quiet", "-f", "12", "-o",
                (folder / "sub/dir/f_%d_100%%.png").string()});
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "sub/dir/f_12_100%.png"));
}

TEST(CliOptions, HelpShowsEveryOptionWithAnExample) {
  // The help is an answer, not an error: it is read from standard output, and the status must be
  // 0.
  const Outcome outcome = RunRenderer({"--help"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The list is kept by hand, so a new option is checked only once it is added here.
  for (const std::string option : {"--input",
                                   "--card",
                                   "--output",
                                   "--frames",
                                   "--fps",
                                   "--depth",
                                   "--resolution",
                                   "--pixel-aspect",
                                   "--shutter-angle",
                                   "--quality",
                                   "--region",
                                   "--legacy",
                                   "--background",
                                   "--exr-half",
                                   "--png-compression",
                                   "--exr-compression",
                                   "--tiff-compression",
                                   "--input-offset",
                                   "--threads",
                                   "--quiet",
                                   "--max-size",
                                   "--bubble-amount",
                                   "--bubble-speed",
                                   "--wobble-amplitude",
                                   "--wobble-frequency",
                                   "--bubble-size",
                                   "--reflection-type",
                                   "--shading-type",
                                   "--about",
                                   "--info",
                                   "--list-controls",
                                   "--contact-sheet",
                                   "--columns",
                                   "--thumb-width",
                                   "--raw-output",
                                   "--max-memory",
                                   "--yes",
                                   "--exr-layer",
                                   "--module"}) {
    // An option's entry starts with its long name after two spaces, or after a comma when a short
    // name comes first. The space after the name keeps --input from matching --input-offset. npos
    // is the largest size_t, so the minimum is the place that was found, and is npos only when
    // neither form occurs.
    const size_t at =
        std::min(outcome.out.find("  " + option + " "), outcome.out.find("," + option + " "));
    ASSERT_NE(at, std::string::npos) << option;
    // The next entry starts on a new line with two spaces and a dash. After the last entry this is
    // npos, and substr then stops at the end of the text.
    const size_t next = outcome.out.find("\n  -", at + 1);
    // The search stays within the option's own entry, so an example that stands under another
    // option does not count.
    EXPECT_NE(outcome.out.substr(at, next - at).find("e.g. " + option), std::string::npos)
        << option;
  }
}

}  // namespace
}  // namespace spumora_test
