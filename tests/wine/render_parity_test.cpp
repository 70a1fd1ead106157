// The Windows build renders what the Linux build renders: the same command lines, run by the
// Linux spumora-render and by spumora-render.exe with the real Spumora.aex under Wine, must give
// the effect's output byte for byte (the raw output file), the same PNG files byte for byte (8 and
// 16-bit, both written through the same zlib) and the same decoded pixels in float TIFF (libtiff
// on Linux, a plain writer on Windows). Exits 77, reported as skipped, without a Windows build or
// Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "tests/renderer/cli_support.h"
#include "tests/renderer/crafted_files.h"
#include "tests/renderer/temp_folder.h"

namespace spumora_test {
namespace {

namespace fs = std::filesystem;

const fs::path kWine = "/usr/lib/wine/wine64";
const fs::path kWindowsRender = fs::path(SPUMORA_WINDOWS_BUILD_DIR) / "spumora-render.exe";
const fs::path kWindowsModule = fs::path(SPUMORA_WINDOWS_BUILD_DIR) / "Spumora.aex";

// Animated controls, so that the frames exercise the time integrals and the wobble's cosine. One
// thread: with animated speed the effect's cache makes a frame depend on the frame rendered
// before it, and the order of frames on several threads is not fixed.
const std::vector<std::string> kScene = {"--card",   "160x90",
                                         "--quiet",  "--threads",
                                         "1",        "-f",
                                         "0-2",      "--bubble-amount",
                                         "80",       "--bubble-size",
                                         "3",        "--bubble-speed",
                                         "0:1,2:6",  "--wobble-amplitude",
                                         "25",       "--wobble-frequency",
                                         "0:0.5,2:3"};
const std::vector<int> kFrames = {0, 1, 2};

// Both programs run in `folder` with relative names, which mean the same files to both.
Outcome RunIn(const TempFolder& folder, std::vector<std::string> command) {
  return Child(command, folder.path()).Wait();
}

void ExpectSameFile(const TempFolder& folder, const std::string& a, const std::string& b) {
  const std::string left = FileText(folder / a), right = FileText(folder / b);
  ASSERT_FALSE(left.empty()) << a;
  EXPECT_TRUE(left == right) << a << " and " << b << " differ";
}

void ExpectSamePixels(const TempFolder& folder, const std::string& a, const std::string& b) {
  const imageio::Image left = imageio::ReadImage(folder / a),
                       right = imageio::ReadImage(folder / b);
  EXPECT_EQ(left.sample(), right.sample()) << a;
  EXPECT_EQ(left.width, right.width) << a;
  EXPECT_EQ(left.height, right.height) << a;
  EXPECT_TRUE(left.samples == right.samples) << a << " and " << b << " hold different pixels";
}

TEST(WineParity, WindowsRendersTheSamePixelsAsLinux) {
  for (const std::string depth : {"8", "16", "32"}) {
    for (const std::string reflection : {"liquid", "metal"}) {
      for (const std::string shutter : {"0", "240"}) {
        SCOPED_TRACE(depth + " bits, " + reflection + ", shutter " + shutter);
        TempFolder folder;
        std::vector<std::string> args = kScene;
        args.insert(args.end(), {"--depth", depth, "--reflection-type", reflection,
                                 "--shutter-angle", shutter});
        const std::string image = depth == "32" ? ".tif" : ".png";
        for (const std::string side : {"linux", "windows"}) {
          std::vector<std::string> command = {side == "linux" ? SPUMORA_RENDER_PATH
                                                              : kWine.string()};
          if (side == "windows") command.push_back(kWindowsRender.string());
          command.insert(command.end(), args.begin(), args.end());
          command.insert(command.end(),
                         {"--raw-output", side + "_#.raw", "-o", side + "_#" + image});
          const Outcome outcome = RunIn(folder, command);
          ASSERT_EQ(outcome.status, 0) << side << ": " << outcome.err;
        }
        if (depth == "32") {
          // Float frames as PNG too: the Windows build's own 16-bit PNG writer.
          for (const std::string side : {"linux", "windows"}) {
            std::vector<std::string> command = {side == "linux" ? SPUMORA_RENDER_PATH
                                                                : kWine.string()};
            if (side == "windows") command.push_back(kWindowsRender.string());
            command.insert(command.end(), args.begin(), args.end());
            command.insert(command.end(), {"-o", side + "_#.png", "--background", "input"});
            const Outcome outcome = RunIn(folder, command);
            ASSERT_EQ(outcome.status, 0) << side << ": " << outcome.err;
          }
        }
        for (const int frame : kFrames) {
          const std::string n = std::to_string(frame);
          ExpectSameFile(folder, "linux_" + n + ".raw", "windows_" + n + ".raw");
          if (depth == "32") {
            ExpectSamePixels(folder, "linux_" + n + ".tif", "windows_" + n + ".tif");
            ExpectSameFile(folder, "linux_" + n + ".png", "windows_" + n + ".png");
          } else {
            ExpectSameFile(folder, "linux_" + n + ".png", "windows_" + n + ".png");
          }
        }
      }
    }
  }
}

// Threaded metal renders, which share the layer's area table among threads: under Wine's heap
// checks (freed blocks filled with 0xfeeefeee, so a thread-exit destructor reading freed storage
// faults) the Windows program must end cleanly with every frame, the same bytes as Linux.
TEST(WineParity, ThreadedMetalEndsCleanlyUnderHeapChecks) {
  const struct {
    std::string name;
    std::vector<std::string> args;
    int frames;
  } cases[] = {
      {"metal on four threads",
       {"--card", "320x180", "--threads", "4", "-f", "0-7", "--reflection-type", "metal"},
       8},
      {"the README's animated example on four threads",
       {"--card", "320x180", "--threads", "4", "-f", "0-47", "--fps", "24", "--bubble-speed",
        "0:1,47:4", "--bubble-amount", "0:40,24:200", "--reflection-type", "0:liquid,24:metal"},
       48},
      // Each PNG deflated in two bands, the last frames' bands taken by the threads left idle.
      {"frames of several deflate bands", {"--card", "640x360", "--threads", "4", "-f", "0-4"}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    for (const std::string side : {"linux", "windows"}) {
      std::vector<std::string> command;
      if (side == "windows")
        command = {"/usr/bin/env", "WINEDEBUG=-all,warn+heap", kWine.string(),
                   kWindowsRender.string()};
      else
        command = {SPUMORA_RENDER_PATH};
      command.insert(command.end(), c.args.begin(), c.args.end());
      command.insert(command.end(), {"-q", "--raw-output", side + "_#.raw"});
      const Outcome outcome = RunIn(folder, command);
      ASSERT_EQ(outcome.status, 0) << side << ": " << outcome.err;
      EXPECT_EQ(outcome.err.find("fault"), std::string::npos) << side << ": " << outcome.err;
      EXPECT_EQ(outcome.err.find("err:heap"), std::string::npos) << side << ": " << outcome.err;
    }
    for (int frame = 0; frame < c.frames; ++frame) {
      const std::string n = std::to_string(frame);
      ExpectSameFile(folder, "linux_" + n + ".raw", "windows_" + n + ".raw");
    }
  }
}

std::vector<std::string> WindowsCommand(const std::vector<std::string>& args,
                                        const fs::path& program = kWindowsRender) {
  std::vector<std::string> command = {kWine.string(), program.string()};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

std::vector<std::string> LinuxCommand(const std::vector<std::string>& args) {
  std::vector<std::string> command = {SPUMORA_RENDER_PATH};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// Where a file the Windows program wrote is kept while the Linux program writes its own.
fs::path WindowsCopy(const fs::path& written) {
  return written.parent_path() / ("windows_" + written.filename().string());
}

// Float metal sums its small boxes in double from the layer's pixels, where the card's levels
// would keep every sum exact: a 16-bit layer of noise, read at float, gives values of every bit
// and sums that round, which both builds must round alike.
TEST(WineParity, FloatMetalOverANoiseLayerRendersTheSameBytes) {
  TempFolder folder;
  imageio::Image layer = imageio::Image::Blank(320, 180, imageio::SampleType::kU16);
  uint32_t state = 12345;
  for (uint16_t& sample : layer.all<uint16_t>()) {
    state = state * 1664525u + 1013904223u;
    sample = uint16_t(state >> 16);
  }
  imageio::WriteImage(folder / "noise.png", layer);
  const std::vector<std::string> args = {"-i",    "noise.png", "--depth", "32", "--reflection-type",
                                         "metal", "-f",        "0-1",     "-q", "--raw-output"};
  for (const std::string side : {"linux", "windows"}) {
    std::vector<std::string> command = side == "linux" ? LinuxCommand(args) : WindowsCommand(args);
    command.push_back(side + "_#.raw");
    const Outcome outcome = RunIn(folder, command);
    ASSERT_EQ(outcome.status, 0) << side << ": " << outcome.err;
  }
  for (const std::string n : {"0", "1"}) {
    ExpectSameFile(folder, "linux_" + n + ".raw", "windows_" + n + ".raw");
  }
}

// Any name Linux takes works on Windows too: inputs, outputs and the folders created for them,
// the module, and the program's own folder, in scripts that are not Latin.
TEST(WineParity, FileNamesInAnyScriptAreReadAndWritten) {
  struct Case {
    std::string name;
    std::vector<std::string> prepare;  // folders to make, relative to the test's folder
    std::vector<std::string> args;     // for both programs
    std::vector<std::string> written;  // by the Windows program, relative names
    fs::path program = kWindowsRender;
  };
  TempFolder programs;
  const fs::path program_folder = programs / "程序 😀";
  fs::create_directories(program_folder);
  fs::copy_file(kWindowsRender, program_folder / "spumora-render.exe");
  fs::copy_file(kWindowsModule, program_folder / "Spumora.aex");
  const std::vector<Case> cases = {
      {"a Japanese input, an emoji folder created",
       {"日本"},
       {"-i", "日本/プレート.png", "-o", "出力/😀/f_#.png", "-f", "0-1"},
       {"出力/😀/f_0.png", "出力/😀/f_1.png"}},
      {"Cyrillic and Greek names, TIFF out",
       {"кадры"},
       {"-i", "кадры/πλάκα.png", "-o", "кадры/выход.tif"},
       {"кадры/выход.tif"}},
      {"a contact sheet of Korean names",
       {"한국"},
       {"--contact-sheet", "한국/시트.png", "한국/그림.png", "한국/그림.png"},
       {"한국/시트.png"}},
      {"the module from a Chinese folder",
       {"模块"},
       {"--module", "模块/Spumora.aex", "-o", "模块/帧.png"},
       {"模块/帧.png"}},
      {"the program in a folder of its own",
       {},
       {"-o", "ü/ß.png"},
       {"ü/ß.png"},
       program_folder / "spumora-render.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    for (const std::string& made : c.prepare) fs::create_directories(folder / made);
    for (const std::string input : {"日本/プレート.png", "кадры/πλάκα.png", "한국/그림.png"}) {
      if (fs::exists((folder / input).parent_path())) {
        ASSERT_EQ(RunIn(folder, LinuxCommand({"--card", "48x27", "-q", "-o", input})).status, 0);
      }
    }
    if (fs::exists(folder / "模块")) fs::copy_file(kWindowsModule, folder / "模块/Spumora.aex");
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "-i") == args.end() &&
        std::find(args.begin(), args.end(), "--contact-sheet") == args.end()) {
      args.insert(args.begin(), {"--card", "48x27"});
    }
    args.insert(args.begin(), "-q");
    const Outcome windows = RunIn(folder, WindowsCommand(args, c.program));
    ASSERT_EQ(windows.status, 0) << windows.err;
    for (const std::string& name : c.written) {
      ASSERT_TRUE(fs::is_regular_file(folder / name)) << name;
      fs::rename(folder / name, WindowsCopy(folder / name));
    }
    if (std::find(args.begin(), args.end(), "--module") != args.end()) continue;
    const Outcome linux = RunIn(folder, LinuxCommand(args));
    ASSERT_EQ(linux.status, 0) << linux.err;
    for (const std::string& name : c.written) {
      const imageio::Image left = imageio::ReadImage(folder / name),
                           right = imageio::ReadImage(WindowsCopy(folder / name));
      EXPECT_TRUE(left.samples == right.samples) << name;
    }
  }
}

Bytes GoodPng() {
  std::vector<Bytes> rows;
  for (int y = 0; y < 8; ++y) {
    Bytes row;
    for (int x = 0; x < 48; ++x) row.push_back(uint8_t(x * 7 + y));
    rows.push_back(row);
  }
  return CraftPng(16, 8, 8, 2, rows);
}

Bytes Cut(Bytes bytes, long keep) {
  bytes.resize(size_t(keep >= 0 ? keep : long(bytes.size()) + keep));
  return bytes;
}

Bytes Flipped(Bytes bytes, size_t at) {
  bytes[at] ^= 0x40;
  return bytes;
}

const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

Bytes Header(uint32_t width, uint32_t height, uint8_t bits, uint8_t colour, uint8_t interlace = 0) {
  Bytes header;
  PutBigEndian32(header, width);
  PutBigEndian32(header, height);
  header.insert(header.end(), {bits, colour, 0, 0, interlace});
  return header;
}

// Chunks after the signature, as given.
Bytes Chunks(const std::vector<PngChunk>& chunks) {
  Bytes out = kSignature;
  for (const PngChunk& chunk : chunks) PutChunk(out, chunk);
  return out;
}

// Rows of 16 RGB pixels, each with its filter byte.
Bytes FilteredRows(int rows, uint8_t filter) {
  Bytes raw;
  for (int y = 0; y < rows; ++y) {
    raw.push_back(filter);
    for (int x = 0; x < 48; ++x) raw.push_back(uint8_t(x + y));
  }
  return raw;
}

// Both builds' PNG readers refuse a damaged file in the same words.
TEST(WineParity, DamagedPngFilesAreRefusedInTheSameWords) {
  const Bytes good = GoodPng();
  const Bytes idat = StoredZlib(FilteredRows(8, 0));
  const struct {
    std::string name;
    Bytes bytes;
    std::string words;
  } cases[] = {
      {"cut in the signature", Cut(good, 5), "not a PNG file"},
      {"cut in the header", Cut(good, 20), "the file is truncated"},
      {"cut after the header", Cut(good, 33), "the file is truncated"},
      {"cut in the image data", Cut(good, 60), "the file is truncated"},
      {"cut before the end", Cut(good, -12), "the file is truncated"},
      {"cut in the end chunk", Cut(good, -4), "the file is truncated"},
      {"a chunk longer than the file",
       Cut(Chunks({{"IHDR", Header(16, 8, 8, 2)}, {"IDAT", Bytes(2000, 0)}}), 100),
       "the file is truncated"},
      {"a header checksum wrong", Flipped(good, 29),
       "the checksum of its IHDR chunk does not match"},
      {"an image data checksum wrong", Flipped(good, good.size() - 13),
       "the checksum of its IDAT chunk does not match"},
      {"colour type 5", Chunks({{"IHDR", Header(16, 8, 8, 5)}, {"IDAT", idat}, {"IEND", {}}}),
       "colour type 5 does not exist"},
      {"7-bit samples", Chunks({{"IHDR", Header(16, 8, 7, 2)}, {"IDAT", idat}, {"IEND", {}}}),
       "7-bit samples are not allowed"},
      {"interlace method 3",
       Chunks({{"IHDR", Header(16, 8, 8, 2, 3)}, {"IDAT", idat}, {"IEND", {}}}),
       "interlace method 3 does not exist"},
      {"no header first", Chunks({{"IDAT", idat}, {"IHDR", Header(16, 8, 8, 2)}, {"IEND", {}}}),
       "does not begin with its header"},
      {"no image data", Chunks({{"IHDR", Header(16, 8, 8, 2)}, {"IEND", {}}}), "no image data"},
      {"no palette", Chunks({{"IHDR", Header(16, 8, 8, 3)}, {"IDAT", idat}, {"IEND", {}}}),
       "no palette"},
      {"zero wide", Chunks({{"IHDR", Header(0, 8, 8, 2)}, {"IDAT", idat}, {"IEND", {}}}),
       "the image has no pixels (0 x 8)"},
      {"rows missing",
       Chunks(
           {{"IHDR", Header(16, 8, 8, 2)}, {"IDAT", StoredZlib(FilteredRows(4, 0))}, {"IEND", {}}}),
       "the image data ends before the image's last row"},
      {"a filter that does not exist",
       Chunks(
           {{"IHDR", Header(16, 8, 8, 2)}, {"IDAT", StoredZlib(FilteredRows(8, 7))}, {"IEND", {}}}),
       "the compressed image data is corrupt"},
      {"not a deflate stream",
       Chunks({{"IHDR", Header(16, 8, 8, 2)},
               {"IDAT", Bytes{0x78, 0x9c, 0xff, 0xff, 0xff, 0xff, 1, 2, 3, 4}},
               {"IEND", {}}}),
       "the compressed image data is corrupt"},
      {"far too little data for its size",
       Chunks({{"IHDR", Header(30000, 30000, 16, 6)},
               {"IDAT", StoredZlib(Bytes(9, 0))},
               {"IEND", {}}}),
       "bytes of image data cannot hold the 7200000000 bytes of a 30000 x 30000 image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteBytes(folder / "in.png", c.bytes);
    const std::vector<std::string> args = {"-q", "-i", "in.png", "-o", "out.png"};
    const Outcome linux = RunIn(folder, LinuxCommand(args));
    Outcome windows = RunIn(folder, WindowsCommand(args));
    std::erase(windows.err, '\r');
    EXPECT_EQ(linux.status, 3) << linux.err;
    EXPECT_EQ(windows.status, 3) << windows.err;
    EXPECT_EQ(linux.err.rfind("spumora-render: cannot read 'in.png': ", 0), 0u) << linux.err;
    EXPECT_NE(linux.err.find(c.words), std::string::npos) << linux.err;
    EXPECT_EQ(windows.err, linux.err);
  }
}

}  // namespace
}  // namespace spumora_test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  namespace fs = std::filesystem;
  for (const fs::path& needed :
       {spumora_test::kWindowsRender, spumora_test::kWindowsModule, spumora_test::kWine}) {
    if (!fs::exists(needed)) {
      std::cout << "skipped: " << needed.string()
                << " is missing; build the windows preset (cmake --preset windows && cmake --build "
                   "--preset "
                   "windows) and install wine64\n";
      return 77;
    }
  }
  // A prefix of our own in the build tree, so nothing touches the user's home; no Mono or Gecko
  // prompts on its first start; Wine's own chatter off.
  fs::create_directories(SPUMORA_WINE_PREFIX);
  setenv("WINEPREFIX", fs::absolute(SPUMORA_WINE_PREFIX).c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  // Wine reads the arguments and file names it is given in the locale's encoding.
  setenv("LC_ALL", "C.UTF-8", 1);
  return RUN_ALL_TESTS();
}
