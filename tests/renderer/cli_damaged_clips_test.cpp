// Damaged, cut and lying clips, and inputs that would never end: made here with the ffmpeg
// command line and by zeroing, cutting or patching their bytes. A damaged frame fails the render
// with the frames before it kept (or, when asked, shows its neighbour and is listed), a render
// that writes no frame leaves no clip, a clip output is as careful of what it replaces as a PNG
// output, and the messages say what in the file is wrong. Needs /usr/bin/ffmpeg.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/renderer/crafted_files.h"
#include "tests/renderer/hostile_support.h"
#include "tests/renderer/render_copy.h"

namespace spumora_test {
namespace {

namespace fs = std::filesystem;

Outcome Tool(const char* program, std::vector<std::string> args) {
  args.insert(args.begin(), {program, "-v", "error"});
  return Child(args).Wait();
}

void Ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-nostdin", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  const Outcome outcome = Tool("/usr/bin/ffmpeg", all);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
}

// A 64x48 clip of the test source's first `frames` frames at 25 fps.
void MakeClip(const fs::path& clip, int frames, const std::vector<std::string>& encoder) {
  std::vector<std::string> args = {
      "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25,trim=end_frame=" + std::to_string(frames)};
  args.insert(args.end(), encoder.begin(), encoder.end());
  args.push_back(clip.string());
  Ffmpeg(args);
}

int FramesIn(const fs::path& clip) {
  const std::string text =
      Tool("/usr/bin/ffprobe", {"-count_frames", "-select_streams", "v:0", "-show_entries",
                                "stream=nb_read_frames", "-of", "csv=p=0", clip.string()})
          .out;
  return text.empty() ? -1 : std::stoi(text);
}

// Where packet `index` of the clip's video lies in the file, and its size, as ffprobe says.
std::pair<size_t, size_t> PacketPlace(const fs::path& clip, int index) {
  const std::string text =
      Tool("/usr/bin/ffprobe", {"-select_streams", "v:0", "-show_entries", "packet=pos,size", "-of",
                                "default=noprint_wrappers=1", clip.string()})
          .out;
  std::vector<size_t> positions, sizes;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    if (line.rfind("pos=", 0) == 0) positions.push_back(std::stoul(line.substr(4)));
    if (line.rfind("size=", 0) == 0) sizes.push_back(std::stoul(line.substr(5)));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return {positions.at(size_t(index)), sizes.at(size_t(index))};
}

// An MJPEG clip of 25 frames whose frame `damaged` has its data zeroed.
void MakeZeroedFrameClip(const fs::path& clip, int damaged) {
  const fs::path whole = clip.string() + ".whole.mov";
  MakeClip(whole, 25, {"-c:v", "mjpeg"});
  const auto [at, size] = PacketPlace(whole, damaged);
  Bytes bytes = ReadBytes(whole);
  std::fill(bytes.begin() + long(at), bytes.begin() + long(at + size), uint8_t(0));
  WriteBytes(clip, bytes);
  fs::remove(whole);
}

std::vector<std::string> SortedNames(const TempFolder& folder) {
  std::vector<std::string> names = folder.Names();
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CliDamagedClips, ADamagedFrameFailsTheRenderWithEveryFrameBeforeItKept) {
  const struct {
    std::string name;
    int damaged;
    std::vector<std::string> args;
    int status;
    std::string says;
    int frames;  // in out.mkv; -1: none is left
  } cases[] = {
      {"frame 12 on 4 threads",
       12,
       {"--threads", "4"},
       3,
       "frame 12 is damaged: its data cannot be decoded; give --keep-damaged-frames",
       12},
      {"frame 12, kept", 12, {"--keep-damaged-frames"}, 0, "frame 12 of '", 25},
      {"frame 0, before any frame is written", 0, {}, 3, "no frame was written", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    MakeZeroedFrameClip(folder / "in.mov", c.damaged);
    std::vector<std::string> args = {"-q", "-i", (folder / "in.mov").string(), "-o",
                                     (folder / "out.mkv").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome outcome = RunRenderer(args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("variable frame rate"), std::string::npos) << outcome.err;
    if (c.frames < 0) {
      EXPECT_EQ(SortedNames(folder), std::vector<std::string>{"in.mov"});
    } else {
      EXPECT_EQ(FramesIn(folder / "out.mkv"), c.frames);
      EXPECT_EQ(SortedNames(folder), (std::vector<std::string>{"in.mov", "out.mkv"}));
    }
  }
}

TEST(CliDamagedClips, AChunkPastTheClipsEndIsRefusedBeforeRendering) {
  TempFolder folder;
  MakeClip(folder / "in.mkv", 50, {"-c:v", "ffv1"});
  const Outcome outcome = RunRenderer({"-q", "-i", (folder / "in.mkv").string(), "-f", "60-69",
                                       "-o", (folder / "out.mkv").string()});
  EXPECT_EQ(outcome.status, 3) << outcome.err;
  EXPECT_NE(outcome.err.find("frame 60 is past the end of the clip, which ends after frame 49; "
                             "nothing was rendered"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(SortedNames(folder), std::vector<std::string>{"in.mkv"});
}

TEST(CliDamagedClips, RunningOutOfMemoryMidClipKeepsTheFramesWritten) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's allocator takes the place of malloc";
  TempFolder folder;
  // Each frame allocates its 1920x1080 output world, at least 8 MB: the 21st such allocation and
  // every later one fail, on one of the two threads.
  setenv("LD_PRELOAD", SPUMORA_FAILING_MALLOC_PATH, 1);
  setenv("SPUMORA_FAIL_SIZE", std::to_string(1920 * 1080 * 4).c_str(), 1);
  setenv("SPUMORA_FAIL_AFTER", "20", 1);
  const Outcome outcome = RunRenderer({"-q", "--card", "1920x1080", "-f", "0-39", "--threads", "2",
                                       "-o", (folder / "out.mkv").string()});
  for (const char* name : {"LD_PRELOAD", "SPUMORA_FAIL_SIZE", "SPUMORA_FAIL_AFTER"}) unsetenv(name);
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  const int frames = FramesIn(folder / "out.mkv");
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, 40);
  EXPECT_NE(outcome.err.find("out of memory; the clip '" + (folder / "out.mkv").string() +
                             "' holds the " + std::to_string(frames) + " frames"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(SortedNames(folder), std::vector<std::string>{"out.mkv"});
}

TEST(CliDamagedClips, AClipOutputKeepsWhatItMayNotReplaceAndTheModeOfWhatItReplaces) {
  if (geteuid() != 0) GTEST_SKIP() << "runs the renderer as another user, which needs root";
  const RenderCopyForAnyone render;
  const struct {
    std::string name;
    std::string output;  // in the folder
    mode_t folder_mode;
    mode_t mode;    // of an existing output owned by root, in the group kNoGroup; 0: none
    uid_t runs_as;  // -1: root
    int status;
    std::string says;
  } cases[] = {
      {"read-only, another user's", "out.mkv", 0777, 0444, kNobody, 4,
       "this user may not write it (mode 0444, owner 0); it is left as it is"},
      {"replaced, keeping its mode and group", "out.mkv", 0777, 0640, uid_t(-1), 0, ""},
      {"in a folder the user may not write", "out.mkv", 0755, 0, kNobody, 4,
       "cannot write '{}/out.mkv': Permission denied"},
      {"in a folder to be made in one the user may not write", "sub/out.mkv", 0755, 0, kNobody, 4,
       "cannot create the folder '{}/sub': Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path output = folder / c.output;
    const Bytes old = {1, 2, 3};
    if (c.mode) {
      WriteBytes(output, old);
      ASSERT_EQ(chown(output.c_str(), 0, kNoGroup), 0);
      ASSERT_EQ(chmod(output.c_str(), c.mode), 0);
    }
    ASSERT_EQ(chmod(folder.path().c_str(), c.folder_mode), 0);
    ChildLimits limits;
    if (c.runs_as != uid_t(-1)) {
      limits.user = c.runs_as;
      limits.group = kNoGroup;
    }
    const Outcome outcome =
        RunLimited({"--card", "16x16", "-f", "0-1", "--quiet", "-o", output.string()}, limits,
                   render.program());
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    std::string says = c.says;
    if (const size_t at = says.find("{}"); at != std::string::npos)
      says.replace(at, 2, folder.path().string());
    EXPECT_NE(outcome.err.find(says), std::string::npos) << outcome.err;
    if (c.status == 0) {
      struct stat status {};
      ASSERT_EQ(stat(output.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, c.mode);
      EXPECT_EQ(status.st_gid, kNoGroup);
      EXPECT_EQ(FramesIn(output), 2);
    } else if (c.mode) {
      EXPECT_EQ(ReadBytes(output), old);
    }
    EXPECT_EQ(NamesBelow(folder.path()).size(), c.mode || c.status == 0 ? 1u : 0u)
        << "no temporary is left";
  }
}

TEST(CliDamagedClips, InputsThatWouldNeverEndAreNotReadWithoutBound) {
  TempFolder folder;
  {  // A concat script naming itself would be opened until the files run out.
    const fs::path script = folder / "self.txt";
    const std::string text = "ffconcat version 1.0\nfile 'self.txt'\n";
    WriteBytes(script, Bytes(text.begin(), text.end()));
    const Outcome outcome =
        RunRenderer({"-q", "-i", script.string(), "-o", (folder / "out.mkv").string()});
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_NE(outcome.err.find("is a concat script (a list of other files), which is not read"),
              std::string::npos)
        << outcome.err;
  }
  const fs::path pipe = folder / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  {  // Nobody writes: the render says what it waits for, and goes on once a writer comes and goes.
    LimitedChild render({"-q", "-i", pipe.string(), "-o", (folder / "out.png").string()}, {});
    // The line may arrive in pieces: wait for its end.
    for (int wait = 0; wait < 3000 && render.ErrSoFar().find('\n') == std::string::npos; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(render.ErrSoFar().find("waiting for a program to write a PNG image into the named "
                                     "pipe '" +
                                     pipe.string() + "'"),
              std::string::npos)
        << render.ErrSoFar();
    close(open(pipe.c_str(), O_WRONLY));
    const Outcome outcome = render.Wait();
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_NE(outcome.err.find("nothing came through it"), std::string::npos) << outcome.err;
  }
  {  // A PNG signature and header, then zeros without end: read no further than the damage.
    LimitedChild render({"-q", "-i", pipe.string(), "-o", (folder / "out.png").string()}, {});
    signal(SIGPIPE, SIG_IGN);
    const int writer = open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const Bytes header = CraftPng(64, 48, 8, 6, {}, {}, false);
    uint64_t written = uint64_t(write(writer, header.data(), header.size()));
    const std::vector<uint8_t> zeros(1 << 16, 0);
    // Up to 1 GB, which the old reader took in whole; the reader stops within a pipe's buffer.
    while (written < (1ull << 30)) {
      const ssize_t put = write(writer, zeros.data(), zeros.size());
      if (put <= 0) break;
      written += uint64_t(put);
    }
    close(writer);
    const Outcome outcome = render.Wait();
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_LT(written, 16u << 20) << "the stream was read on past its damage";
  }
}

TEST(CliDamagedClips, AHeaderClaimingAHugeSizeIsRefusedBeforeItsFramesAreAllocated) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory needs more than the limit";
  TempFolder folder;
  // A few hundred KB of Motion JPEG holding one 8000x8000 frame of one colour.
  Ffmpeg({"-f", "lavfi", "-i", "color=c=gray:size=8000x8000:rate=25", "-frames:v", "1", "-c:v",
          "mjpeg", (folder / "huge.mov").string()});
  ChildLimits limits;
  limits.address_space = rlim_t(1500) << 20;
  const Outcome outcome = RunLimited(
      {"-q", "-i", (folder / "huge.mov").string(), "-o", (folder / "out.mkv").string()}, limits);
  EXPECT_EQ(outcome.status, 3) << outcome.err;
  EXPECT_NE(outcome.err.find("says its frames are 8000x8000 pixels, and a frame of this render "
                             "needs about"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(SortedNames(folder), std::vector<std::string>{"huge.mov"});
}

// The bytes of `clip` with `edit` applied.
void Patched(const fs::path& from, const fs::path& to, const std::function<void(Bytes&)>& edit) {
  Bytes bytes = ReadBytes(from);
  edit(bytes);
  WriteBytes(to, bytes);
}

// Where `what` first lies in `bytes`; the test fails when it is not there.
size_t Find(const Bytes& bytes, const std::string& what) {
  const Bytes wanted(what.begin(), what.end());
  const auto at = std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end());
  EXPECT_NE(at, bytes.end()) << "no " << what;
  return at == bytes.end() ? 0 : size_t(at - bytes.begin());
}

TEST(CliDamagedClips, MessagesSayWhatInTheFileIsWrong) {
  TempFolder folder;
  MakeClip(folder / "plain.mkv", 3, {"-c:v", "ffv1"});
  MakeClip(folder / "plain.mp4", 40, {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
  MakeClip(folder / "plain.avi", 3, {"-c:v", "rawvideo", "-pix_fmt", "bgr24"});
  // Matroska with timestamps 10 s below zero, saying neither its duration nor its frame count.
  MakeClip(folder / "negative.mkv", 20,
           {"-c:v", "ffv1", "-output_ts_offset", "-10", "-avoid_negative_ts", "disabled"});
  const struct {
    std::string name;
    std::function<void(Bytes&)> edit;  // of plain.<extension>
    std::string extension;
    std::vector<std::string> args;
    int status;
    std::string says;
    std::string never_says;
  } cases[] = {
      {"an MP4 without its index, written at the end",
       [](Bytes& bytes) { bytes.resize(Find(bytes, "moov") - 4); },
       ".mp4",
       {},
       3,
       "without its index (the moov box, which is written when a recording ends): the file is "
       "truncated",
       "Invalid data"},
      {"a track lasting 99 hours",
       [](Bytes& bytes) {
         const size_t at = Find(bytes, "00:00:00.12");  // the track's DURATION tag
         std::copy_n("99", 2, bytes.begin() + long(at));
       },
       ".mkv",
       {},
       3,
       "says it holds 8910003 frames, more than the 1000000 a render takes",
       "--frames:"},
      {"a rate of a frame in 4.3 seconds, far from frame 0",
       [](Bytes& bytes) {
         const size_t at = Find(bytes, "\x23\xe3\x83\x84");  // DefaultDuration, 4 bytes of ns
         std::fill(bytes.begin() + long(at + 4), bytes.begin() + long(at + 8), uint8_t(0xff));
       },
       ".mkv",
       {"-f", "100000"},
       3,
       "at the rate the clip '",
       "--fps 6577"},
      {"a codec no one knows",
       [](Bytes& bytes) {
         const size_t at = Find(bytes, "vids");
         std::copy_n("ZZZZ", 4, bytes.begin() + long(at + 4));
         const size_t format = Find(bytes, "strf");
         std::copy_n("ZZZZ", 4, bytes.begin() + long(format + 24));
       },
       ".avi",
       {},
       3,
       "its video is in a format FFmpeg does not know (the stream's codec tag is 'ZZZZ')",
       "none video"},
      {"negative timestamps, read whole", nullptr, "negative.mkv", {}, 0, "", "give --frames"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path in = folder / c.extension;
    if (c.edit) {
      in = folder / ("edited" + c.extension);
      Patched(folder / ("plain" + c.extension), in, c.edit);
    }
    std::vector<std::string> args = {"-q", "-i", in.string(), "-o", (folder / "out.mkv").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome outcome = RunRenderer(args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find(c.never_says), std::string::npos) << outcome.err;
    if (c.status == 0) {
      EXPECT_EQ(FramesIn(folder / "out.mkv"), 20);
    }
    fs::remove(folder / "out.mkv");
  }
}

}  // namespace
}  // namespace spumora_test
