// Each kind of failure ends with its own exit status and a message naming what was wrong, and
// leaves no file behind: no frame of a failed render, no temporary beside a target, and no good
// file replaced by a broken one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "tests/renderer/cli_support.h"
#include "tests/renderer/crafted_files.h"
#include "tests/renderer/temp_folder.h"

namespace spumora_test {
namespace {

namespace fs = std::filesystem;

// A valid PNG with one byte per pixel, all 128: `height` rows of `width` bytes. Cases below use it
// whole, cut short or under another name.
Bytes GreyPng(uint32_t width, uint32_t height) {
  return CraftPng(width, height, 8, 0, std::vector<Bytes>(height, Bytes(width, 128)));
}

// One row of the failure table. An empty `prepare` means the case starts from an empty folder, and
// each entry of `words` must appear somewhere in standard error.
struct FailureCase {
  std::string name;
  std::function<void(const TempFolder&)> prepare;  // the files the case starts from
  std::vector<std::string> args;                   // "{}" stands for the test's folder
  int status;
  std::vector<std::string> words;
};

// Puts the folder's path in place of the first {} of each argument, so "{}/out.png" becomes a path
// inside the folder; arguments without {} pass unchanged. It edits copies, because the table is
// built before any case has its folder.
std::vector<std::string> InFolder(const std::vector<std::string>& args, const TempFolder& folder) {
  std::vector<std::string> result;
  for (std::string arg : args) {
    const size_t at = arg.find("{}");
    if (at != std::string::npos) arg.replace(at, 2, folder.path().string());
    result.push_back(arg);
  }
  return result;
}

// Lists files, folders and pipes at every depth, relative to the folder. Directory iteration has
// no fixed order, so the names are sorted to make two listings comparable.
std::vector<std::string> SortedNames(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
    names.push_back(fs::relative(entry.path(), folder.path()).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CliErrors, EachFailureHasItsStatusAndLeavesNoFile) {
  // Returns a function that writes the file later, once the case's folder exists. It captures by
  // copy because `name` and `bytes` are gone by the time it runs.
  const auto write = [](std::string name, Bytes bytes) {
    return [=](const TempFolder& folder) { WriteBytes(folder / name, bytes); };
  };
  const Bytes png = GreyPng(16, 8);
  // Status 3 covers inputs and modules that cannot be read, 4 outputs that cannot be written and 5
  // an effect that fails. plate.bmp holds good PNG bytes and must still be refused. The pipes have
  // no writer, so a renderer that simply opened one for reading would wait forever instead of
  // reporting it. Words ending in a newline also fix where the message ends.
  const std::vector<FailureCase> cases = {
      {"missing input",
       {},
       {"-i", "{}/absent.png", "-o", "{}/out.png"},
       3,
       {"absent.png", "No such file"}},
      {"not an image",
       write("notes.png", Bytes{'h', 'e', 'l', 'l', 'o'}),
       {"-i", "{}/notes.png", "-o", "{}/out.png"},
       3,
       {"notes.png"}},
      {"unknown format",
       write("plate.bmp", png),
       {"-i", "{}/plate.bmp", "-o", "{}/out.png"},
       3,
       {"plate.bmp"}},
      {"truncated",
       write("cut.png", Bytes(png.begin(), png.begin() + long(png.size() / 2))),
       {"-i", "{}/cut.png", "-o", "{}/out.png"},
       3,
       {"cut.png"}},
      {"zero-sized",
       write("empty.png", CraftPng(0, 8, 8, 0, {}, {}, false)),
       {"-i", "{}/empty.png", "-o", "{}/out.png"},
       3,
       {"empty.png"}},
      {"too large",
       write("huge.png", GreyPng(30001, 1)),
       {"-i", "{}/huge.png", "-o", "{}/out.png"},
       3,
       {"huge.png", "30001"}},
      {"too large for --max-size",
       write("wide.png", png),
       {"-i", "{}/wide.png", "--max-size", "10", "-o", "{}/out.png"},
       3,
       {"wide.png", "16"}},
      {"a folder without an extension",
       [](const TempFolder& folder) { fs::create_directory(folder / "plates"); },
       {"-i", "{}/plates", "-o", "{}/out.png"},
       3,
       {"cannot read '",
        "/plates': it is a folder, not an image file; give a .png, .exr, .tif or "
        ".tiff file\n"}},
      {"a folder with an image's extension",
       [](const TempFolder& folder) { fs::create_directory(folder / "plate.exr"); },
       {"-i", "{}/plate.exr", "-o", "{}/out.png"},
       3,
       {"plate.exr': it is a folder, not an image file"}},
      {"an EXR from a pipe",
       [](const TempFolder& folder) { mkfifo((folder / "plate.exr").c_str(), 0600); },
       {"-i", "{}/plate.exr", "-o", "{}/out.png"},
       3,
       {"plate.exr': it is a pipe, and EXR files are read only from regular files, which the "
        "reader can move about in; save the stream to a file first (PNG can be read from a "
        "pipe)\n"}},
      {"a TIFF from a pipe",
       [](const TempFolder& folder) { mkfifo((folder / "plate.tif").c_str(), 0600); },
       {"-i", "{}/plate.tif", "-o", "{}/out.png"},
       3,
       {"plate.tif': it is a pipe, and TIFF files are read only from regular files"}},
      {"module missing", {}, {"--module", "{}/Nothing.so", "-o", "{}/out.png"}, 3, {"Nothing.so"}},
      {"output folder is a file",
       write("file", png),
       {"-o", "{}/file/out.png"},
       4,
       {"file/out.png"}},
      {"output is a folder",
       [](const TempFolder& folder) { fs::create_directory(folder / "out.png"); },
       {"-o", "{}/out.png"},
       4,
       {"out.png", "not a regular file"}},
      {"effect fails",
       {},
       {"--module", SPUMORA_FAILING_EFFECT_PATH, "-o", "{}/out.png"},
       5,
       {"1234", "the test effect refuses to render"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    // Calling an empty std::function throws, and several cases have nothing to prepare.
    if (c.prepare) c.prepare(folder);
    // Taken after `prepare`, so the case's own files belong to the expected listing and only what
    // the renderer adds or removes makes a difference.
    const std::vector<std::string> before = SortedNames(folder);
    std::vector<std::string> args = {"--card", "32x18", "--quiet"};
    // A case with its own -i drops the card, so that the renderer gets a single source and the
    // failure comes from the file under test.
    if (std::find(c.args.begin(), c.args.end(), "-i") != c.args.end()) args = {"--quiet"};
    const std::vector<std::string> specific = InFolder(c.args, folder);
    args.insert(args.end(), specific.begin(), specific.end());
    const Outcome outcome = RunRenderer(args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    for (const std::string& word : c.words)
      EXPECT_NE(outcome.err.find(word), std::string::npos) << outcome.err;
    // Holds for failures at any stage, the effect's included: neither out.png nor a temporary may
    // be new, and the prepared entries must still be there.
    EXPECT_EQ(SortedNames(folder), before);
  }
}

// A PNG comes through a pipe as through a file: its reader never moves back.
TEST(CliErrors, APngFromAPipeIsRead) {
  TempFolder folder;
  const fs::path pipe = folder / "plate.png";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const Bytes png = GreyPng(16, 8);
  // Opened without blocking, so that a renderer that never reads cannot hang the test.
  std::jthread feeder([&] {
    int file = -1;
    // Opening a pipe for writing without blocking fails until someone has it open for reading, so
    // the feeder tries again every 10 ms, up to 1000 times or about ten seconds.
    for (int wait = 0; wait < 1000 && file < 0; ++wait) {
      file = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (file < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // With no reader the thread simply ends, which matters because the jthread joins when the test
    // leaves its scope. It is declared after `pipe` and `png`, so both outlive it.
    if (file < 0) return;
    // Clears O_NONBLOCK now that a reader is there, so the write waits for room in the pipe
    // instead of stopping short.
    fcntl(file, F_SETFL, 0);
    [[maybe_unused]] const ssize_t written = write(file, png.data(), png.size());
    // Closing the only writing end is what gives the reader its end of file.
    close(file);
  });
  // Runs while the feeder is waiting: the renderer's opening of the pipe is what lets the feeder's
  // open succeed.
  const Outcome outcome =
      RunRenderer({"--quiet", "-i", pipe.string(), "-o", (folder / "out.png").string()});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(fs::is_regular_file(folder / "out.png"));
}

// A frame that cannot be written stops the render: the frames before it stay, complete, and the
// good file already at the failing frame's name is kept as it was.
TEST(CliErrors, AFrameThatCannotBeWrittenStopsTheRenderAndKeepsWhatIsThere) {
  TempFolder folder;
  // A folder under the name of frame 3 makes that one frame impossible to write. With a single
  // thread, frames 0 to 2 are finished before it and 4 to 6 are still to come.
  fs::create_directory(folder / "f_3.png");
  const Outcome outcome = RunRenderer({"--card", "32x18", "--quiet", "--threads", "1", "-f", "0-6",
                                       "-o", (folder / "f_#.png").string()});
  EXPECT_EQ(outcome.status, 4) << outcome.err;
  EXPECT_NE(outcome.err.find("f_3.png"), std::string::npos) << outcome.err;
  // f_3.png in this list is the folder made above. Frames 4 to 6 must be absent, as must any
  // temporary of the failed frame.
  EXPECT_EQ(SortedNames(folder),
            (std::vector<std::string>{"f_0.png", "f_1.png", "f_2.png", "f_3.png"}));
  // Making a contact sheet of one frame has to read it, so status 0 shows that the file is
  // complete. This comes after the listing because it adds sheet.png to the folder.
  for (const std::string name : {"f_0.png", "f_1.png", "f_2.png"}) {
    EXPECT_EQ(
        RunRenderer({"--contact-sheet", (folder / "sheet.png").string(), (folder / name).string()})
            .status,
        0)
        << name << " does not read back";
  }
}

}  // namespace
}  // namespace spumora_test
