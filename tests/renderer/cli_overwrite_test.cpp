// Nothing is written over by mistake: an output that is the input (by any name) or a contact sheet
// among its own images is refused before anything is rendered; an existing output the user may
// not write is left as it is; a replaced output keeps its mode (and, where the system lets the
// program keep them, its owner and group).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/renderer/crafted_files.h"
#include "tests/renderer/hostile_support.h"
#include "tests/renderer/render_copy.h"

namespace spumora_test {
namespace {

namespace fs = std::filesystem;

// The tests compare files on disk with a fresh call, so this has to give the same bytes every
// time.
Bytes SmallPng() { return CraftPng(8, 4, 8, 0, std::vector<Bytes>(4, Bytes(8, 90))); }

// Only the first {} of each argument is filled in. The list is taken by value, so the case table
// keeps its placeholders.
std::vector<std::string> InFolder(std::vector<std::string> args, const TempFolder& folder) {
  for (std::string& arg : args) {
    const size_t at = arg.find("{}");
    if (at != std::string::npos) arg.replace(at, 2, folder.path().string());
  }
  return args;
}

TEST(CliOverwrite, AnOutputThatIsAnInputIsRefusedBeforeRendering) {
  const struct {
    std::string name;
    std::function<void(const TempFolder&)> prepare;  // besides plate.png
    std::vector<std::string> args;
    std::string words;
  } cases[] = {
      {"the same name", {}, {"-i", "{}/plate.png", "-o", "{}/plate.png"}, "is the input file"},
      {"another spelling",
       [](const TempFolder& folder) { fs::create_directory(folder / "sub"); },
       {"-i", "{}/plate.png", "-o", "{}/sub/../plate.png"},
       "is the input file"},
      {"a hard link",
       [](const TempFolder& folder) {
         // Both names lead to one file on disk, so comparing paths, even resolved ones, would not
         // find this clash.
         fs::create_hard_link(folder / "plate.png", folder / "link.png");
       },
       {"-i", "{}/plate.png", "-o", "{}/link.png"},
       "is the input file"},
      {"a symbolic link",
       [](const TempFolder& folder) {
         fs::create_symlink(folder / "plate.png", folder / "sym.png");
       },
       {"-i", "{}/sym.png", "-o", "{}/plate.png"},
       "is the input file"},
      {"one frame of a sequence",
       [](const TempFolder& folder) { fs::rename(folder / "plate.png", folder / "f_3.png"); },
       {"-i", "{}/f_3.png", "-f", "0-5", "-o", "{}/f_#.png"},
       "(frame 3) is the input file"},
      {"a frame of an input sequence, read by another frame",
       [](const TempFolder& folder) {
         // With an offset of 1, frames 0 to 2 read in_1 to in_3 and write in_0 to in_2. No frame
         // writes the file it reads itself: the first clash is in_1.png, written by frame 1 but
         // read by frame 0, so outputs have to be checked against the inputs of other frames too.
         for (const std::string name : {"in_0.png", "in_1.png", "in_2.png", "in_3.png"})
           WriteBytes(folder / name, SmallPng());
       },
       {"-i", "{}/in_#.png", "--input-offset", "1", "-f", "0-2", "-o", "{}/in_#.png"},
       "in_1.png' (frame 1) is the input file '"},
      {"the raw output",
       {},
       {"-i", "{}/plate.png", "-o", "{}/out.png", "--raw-output", "{}/plate.png"},
       "--raw-output: '"},
      {"a contact sheet among its images",
       [](const TempFolder& folder) { WriteBytes(folder / "b.png", SmallPng()); },
       {"--contact-sheet", "{}/b.png", "{}/plate.png", "{}/b.png"},
       "is also one of its images"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteBytes(folder / "plate.png", SmallPng());
    // plate.png has to exist by now, since some of these steps link to it or rename it. Calling
    // the empty function of a case without a step would throw.
    if (c.prepare) c.prepare(folder);
    // Taken after the preparation, so that a new output or a leftover temporary file shows up as a
    // difference.
    const std::vector<std::string> before = NamesBelow(folder.path());
    std::vector<std::string> args = {"--quiet"};
    const std::vector<std::string> specific = InFolder(c.args, folder);
    args.insert(args.end(), specific.begin(), specific.end());
    const Outcome outcome = RunRenderer(args);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_NE(outcome.err.find(c.words), std::string::npos) << outcome.err;
    EXPECT_EQ(NamesBelow(folder.path()), before);
    // Each regular file here started as SmallPng(), so one expected value serves them all. The
    // check follows links and passes over the sub folder.
    for (const std::string& name : before) {
      if (fs::is_regular_file(folder / name)) {
        EXPECT_EQ(ReadBytes(folder / name), SmallPng()) << name;
      }
    }
  }
}

// A failed stat leaves the zeros set here; no case has mode 0, so a vanished output fails the mode
// check.
struct stat StatusOf(const fs::path& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status;
}

TEST(CliOverwrite, AnOutputTheUserMayNotWriteIsKeptAndAReplacedOneKeepsItsMode) {
  if (geteuid() != 0) GTEST_SKIP() << "runs the renderer as another user, which needs root";
  const RenderCopyForAnyone render;
  const struct {
    std::string name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    uid_t runs_as;  // -1: this test's user (root)
    bool replaced;
    uid_t owner_after;  // when replaced
  } cases[] = {
      {"read-only, another user's", 0, 0, 0444, kNobody, false, 0},
      {"writable by its owner only, another user's", 0, 0, 0644, kNobody, false, 0},
      {"read-only, the user's own", kNobody, kNoGroup, 0444, kNobody, false, 0},
      {"private, the user's own", kNobody, kNoGroup, 0600, kNobody, true, kNobody},
      {"group-writable, the user's group", 0, kNoGroup, 0664, kNobody, true, kNobody},
      {"private, another user's, replaced by root", kNobody, kNoGroup, 0600, uid_t(-1), true,
       kNobody},
      {"odd mode, replaced by root", 0, 0, 0751, uid_t(-1), true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    // In a folder open to all, a user can rename a new file over one they may not write. The
    // refusals below therefore have to come from the old file's own permissions, not from a
    // failure to create files.
    fs::permissions(folder.path(), fs::perms::all);  // anyone may create files here
    const fs::path output = folder / "out.png";
    const Bytes old = SmallPng();
    WriteBytes(output, old);
    ASSERT_EQ(chown(output.c_str(), c.owner, c.group), 0);
    // Sets the exact mode, whatever umask the file was created under.
    ASSERT_EQ(chmod(output.c_str(), c.mode), 0);
    ChildLimits limits;
    if (c.runs_as != uid_t(-1)) {
      limits.user = c.runs_as;
      limits.group = kNoGroup;
    }
    const Outcome outcome =
        RunLimited({"--card", "16x8", "--quiet", "-o", output.string()}, limits, render.program());
    const struct stat after = StatusOf(output);
    // The mask drops the file type bits. Mode and group are expected unchanged whether or not the
    // file was replaced; 0751 has execute bits that a newly created image would not normally get.
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_gid, c.group);
    EXPECT_EQ(NamesBelow(folder.path()), std::vector<std::string>{"out.png"});
    if (c.replaced) {
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_NE(ReadBytes(output), old);
      // Root can give the new file back to its old owner. An ordinary user cannot, so in the
      // group-writable case root's file ends up owned by kNobody.
      EXPECT_EQ(after.st_uid, c.owner_after);
    } else {
      EXPECT_EQ(outcome.status, 4) << outcome.err;
      EXPECT_NE(
          outcome.err.find("cannot write '" + output.string() + "': this user may not write it"),
          std::string::npos)
          << outcome.err;
      EXPECT_EQ(ReadBytes(output), old);
      EXPECT_EQ(after.st_uid, c.owner);
    }
  }
}

}  // namespace
}  // namespace spumora_test
