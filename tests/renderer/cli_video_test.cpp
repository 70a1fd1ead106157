// Video files in and out, checked against the ffmpeg command line: clips are made here from its
// test sources (tiny, a few frames), and a clip render must give, byte for byte, what a render of
// the PNG sequence `ffmpeg -i CLIP -pix_fmt rgba` extracts gives. Needs /usr/bin/ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/renderer/cli_support.h"
#include "tests/renderer/temp_folder.h"

namespace spumora_test {
namespace {

namespace fs = std::filesystem;

// Full paths are needed: Child starts programs with posix_spawn, which does not search PATH as
// posix_spawnp would.
constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";
constexpr const char* kFfprobe = "/usr/bin/ffprobe";

// Runs ffmpeg or ffprobe and hands back the outcome without judging it. Callers that use only
// `out` must therefore expect an empty string when the tool fails.
Outcome Tool(const char* program, std::vector<std::string> args) {
  // Limits the tool's log to errors, so that what lands in `err` explains a failure.
  args.insert(args.begin(), {program, "-v", "error"});
  return Child(args).Wait();
}

// For steps that must succeed. The assertion returns only from this function, so after a failure
// the calling test runs on and its later checks may fail as well.
void Ffmpeg(const std::vector<std::string>& args) {
  // Keeps ffmpeg from reading the test's own standard input, and lets it replace an existing file
  // without asking.
  std::vector<std::string> all = {"-nostdin", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  const Outcome outcome = Tool(kFfmpeg, all);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
}

// Every frame of `clip` as raw `pixel_format` bytes, decoded by ffmpeg: the frames the file holds,
// none repeated to fill the time before the first (audio may start earlier).
std::string RawFrames(const fs::path& clip, const std::string& pixel_format,
                      const std::vector<std::string>& decoder = {}) {
  const fs::path raw = clip.string() + "." + pixel_format + ".raw";
  std::vector<std::string> args = decoder;
  args.insert(args.end(), {"-i", clip.string(), "-fps_mode", "passthrough", "-pix_fmt",
                           pixel_format, "-f", "rawvideo", raw.string()});
  Ffmpeg(args);
  return FileText(raw);
}

// Gives the bare values of the first video stream, one to a line and without their names. With
// -count_frames ffprobe reads the stream through, so a frame count is what the file really yields
// and not what its header claims.
std::string Probe(const fs::path& clip, const std::string& entries) {
  return Tool(kFfprobe, {"-count_frames", "-select_streams", "v:0", "-show_entries", entries, "-of",
                         "default=noprint_wrappers=1:nokey=1", clip.string()})
      .out;
}

// Gives -1 when ffprobe prints nothing, so an unreadable clip fails a check for more than zero
// frames. stoi stops at the line's end.
int FramesIn(const fs::path& clip) {
  const std::string text = Probe(clip, "stream=nb_read_frames");
  return text.empty() ? -1 : std::stoi(text);
}

// The test sources, 64x48.
std::vector<std::string> TestSource(const std::string& rate, int frames,
                                    const std::string& filters = "") {
  // trim keeps frames 0 to `frames` - 1, and the extra filters come after it, so they see only
  // those. A rate of 25 with 6 frames and a select filter thus selects among frames 0 to 5.
  const std::string source = "testsrc2=size=64x48:rate=" + rate +
                             ",trim=end_frame=" + std::to_string(frames) +
                             (filters.empty() ? "" : "," + filters);
  // Only the input half of a command line. The caller appends encoder options and then the output
  // path, in that order, because ffmpeg applies options to the file that follows them.
  return {"-f", "lavfi", "-i", source};
}

TEST(CliVideo, EachFrameOfAClipRenderEqualsTheRenderOfTheSequenceFfmpegExtracts) {
  const struct {
    std::string name;
    std::string file;
    std::vector<std::string> make;  // after the source
    std::string filters;
    std::string rate;
    std::string pixels;                // what ffmpeg extracts the frames as
    std::vector<std::string> decoder;  // how ffmpeg must decode the clip to see what we see
  } cases[] = {
      {"8-bit H.264 with B-frames",
       "h264.mp4",
       {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "3", "-bf", "2"},
       "",
       "25",
       "rgba",
       {}},
      {"10-bit ProRes 4444 with alpha",
       "prores.mov",
       {"-c:v", "prores_ks", "-profile:v", "4"},
       "format=yuva444p10le,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='X*16'",
       "25",
       "rgba64le",
       {}},
      {"16-bit FFV1 with alpha",
       "ffv1.mkv",
       {"-c:v", "ffv1"},
       "format=rgba64le",
       "25",
       "rgba64le",
       {}},
      {"VP9 with alpha",
       "vp9.webm",
       {"-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-deadline", "realtime"},
       "format=yuva420p,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='X*4'",
       "25",
       "rgba",
       {"-c:v", "libvpx-vp9"}},
      {"29.97 fps H.264",
       "ntsc.mp4",
       {"-c:v", "libx264", "-pix_fmt", "yuv420p"},
       "",
       "30000/1001",
       "rgba",
       {}},
      // Matroska keeps milliseconds: frame 1 is at 33 ms, 0.989 of a frame, so only rounding to
      // the nearest frame finds it (rounding down reads frame 0 twice).
      {"29.97 fps FFV1 in Matroska", "ntsc.mkv", {"-c:v", "ffv1"}, "", "30000/1001", "rgba", {}},
      // libswscale converts 8-bit YUV 16 pixels at a time: a width of 8 to 15 past a multiple
      // of 16 (a portrait 1080 x 1920 clip's too) wrote past each frame's last row.
      {"8-bit H.264 40 pixels wide",
       "narrow.mp4",
       {"-c:v", "libx264", "-pix_fmt", "yuv420p"},
       "crop=40:48",
       "25",
       "rgba",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path clip = folder / c.file;
    std::vector<std::string> make = TestSource(c.rate, 4, c.filters);
    make.insert(make.end(), c.make.begin(), c.make.end());
    make.push_back(clip.string());
    Ffmpeg(make);

    std::vector<std::string> extract = c.decoder;
    extract.insert(extract.end(),
                   {"-i", clip.string(), "-pix_fmt", c.pixels, (folder / "in_%02d.png").string()});
    Ffmpeg(extract);
    // The clip's own rate is the default --fps; the sequence is told it.
    RenderOrFail(
        {"-q", "-i", clip.string(), "-o", (folder / "out.mkv").string(), "--background", "input"});
    RenderOrFail({"-q", "-i", (folder / "in_##.png").string(), "--input-offset", "1", "-f", "0-3",
                  "--fps", c.rate, "-o", (folder / "seq_##.png").string(), "--background",
                  "input"});
    const std::string from_clip = RawFrames(folder / "out.mkv", c.pixels);
    const std::string from_sequence = RawFrames(folder / "seq_%02d.png", c.pixels);
    EXPECT_EQ(FramesIn(folder / "out.mkv"), 4);
    EXPECT_FALSE(from_clip.empty());
    EXPECT_TRUE(from_clip == from_sequence) << "the clip render differs from the sequence's";
  }
}

// The clip shapes users' footage has, each of 12 frames: the frame count is the video stream's,
// whatever the container's duration says, every frame renders with exit 0, and a chunk that
// seeks reads the frames of the whole.
TEST(CliVideo, EveryFrameOfEachClipShapeRendersAtOneThreadAndAtTheDefault) {
  const std::vector<std::string> audio = {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=1"};
  const struct {
    std::string name;
    std::string file;
    std::vector<std::string> make;  // after the 12-frame video source
    std::string rate = "25";
  } cases[] = {
      {"H.264 with B-frames at 29.97",
       "ntsc.mp4",
       {"-c:v", "libx264", "-bf", "2", "-g", "5"},
       "30000/1001"},
      {"MKV whose audio outlasts the video", "long_audio.mkv", {"-c:v", "libx264", "-c:a", "aac"}},
      {"MP4 whose first frame is at 5 s",
       "late.mp4",
       {"-c:v", "libx264", "-output_ts_offset", "5"}},
      {"MKV whose first frame is at 5 s", "late.mkv", {"-c:v", "ffv1", "-output_ts_offset", "5"}},
      {"QuickTime with a timecode", "timecode.mov", {"-c:v", "mjpeg", "-timecode", "01:00:10:00"}},
      {"WebM", "clip.webm", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-c:a", "libopus"}},
      {"MPEG-TS, which keeps no count", "clip.ts", {"-c:v", "mpeg2video", "-c:a", "mp2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path clip = folder / c.file;
    std::vector<std::string> make = TestSource(c.rate, 12);
    const bool with_audio = std::find(c.make.begin(), c.make.end(), "-c:a") != c.make.end();
    if (with_audio) make.insert(make.end(), audio.begin(), audio.end());
    make.insert(make.end(), c.make.begin(), c.make.end());
    make.push_back(clip.string());
    Ffmpeg(make);
    const Outcome listed = RunRenderer({"-i", clip.string(), "--list-streams"});
    EXPECT_NE(listed.out.find("frame count     12 (frames 0-11)"), std::string::npos) << listed.out;
    for (const std::vector<std::string>& threads :
         {std::vector<std::string>{"--threads", "1"}, std::vector<std::string>{}}) {
      SCOPED_TRACE(threads.empty() ? "the default threads" : "one thread");
      std::vector<std::string> args = {"-q", "-i", clip.string(), "-o",
                                       (folder / "out.mkv").string()};
      args.insert(args.end(), threads.begin(), threads.end());
      const Outcome outcome = RunRenderer(args);
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(FramesIn(folder / "out.mkv"), 12);
      // Rendered again, our own clip (with the audio copied) counts the same.
      const Outcome again = RunRenderer(
          {"-q", "-i", (folder / "out.mkv").string(), "-o", (folder / "again.mkv").string()});
      EXPECT_EQ(again.status, 0) << again.err;
      EXPECT_EQ(FramesIn(folder / "again.mkv"), 12);
    }
    // A chunk near the end seeks, and its frames are the whole render's.
    RenderOrFail({"-q", "-i", clip.string(), "-f", "9-11", "-o", (folder / "chunk.mkv").string()});
    const size_t frame = 64 * 48 * 4;
    EXPECT_TRUE(RawFrames(folder / "chunk.mkv", "rgba") ==
                RawFrames(folder / "out.mkv", "rgba").substr(9 * frame));
  }
}

// A clip cut with -ss and -c copy keeps the frames before its start behind an edit list: the
// count is of the frames it shows, and every one renders.
TEST(CliVideo, AClipCutWithoutReencodingCountsTheFramesItShows) {
  TempFolder folder;
  std::vector<std::string> make = TestSource("25", 25);
  make.insert(make.end(), {"-c:v", "libx264", "-g", "10", (folder / "whole.mp4").string()});
  Ffmpeg(make);
  Ffmpeg({"-ss", "0.5", "-i", (folder / "whole.mp4").string(), "-c", "copy",
          (folder / "cut.mp4").string()});
  const int shown = FramesIn(folder / "cut.mp4");
  ASSERT_GT(shown, 0);
  const Outcome outcome =
      RunRenderer({"-q", "-i", (folder / "cut.mp4").string(), "-o", (folder / "out.mkv").string()});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(FramesIn(folder / "out.mkv"), shown);
}

TEST(CliVideo, AlphaIsKeptThroughProRes4444AndFfv1) {
  TempFolder folder;
  // A layer whose left columns are transparent, so the effect's frames are partly see-through.
  Ffmpeg({"-f", "lavfi", "-i",
          "testsrc2=size=64x48,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*4'",
          "-frames:v", "1", (folder / "layer.png").string()});
  const std::string layer = (folder / "layer.png").string();
  // The stills are the reference for both clips; the layer, the frame range and the remaining
  // options must stay the same in the two renders.
  RenderOrFail({"-q", "-i", layer, "-f", "0-2", "-o", (folder / "still_#.png").string()});
  const std::string pngs = RawFrames(folder / "still_%d.png", "rgba");
  for (const std::string name : {"out.mov", "out.mkv"}) {
    SCOPED_TRACE(name);
    RenderOrFail({"-q", "-i", layer, "-f", "0-2", "-o", (folder / name).string()});
    // Pixel formats with alpha have an "a" in their name, as yuva444p10le does and yuv420p does
    // not.
    EXPECT_NE(Probe(folder / name, "stream=pix_fmt").find("a"), std::string::npos);
    const std::string frames = RawFrames(folder / name, "rgba");
    // Three frames of 64 * 48 * 4 bytes make 36864. The sizes must agree before the contents are
    // worth comparing.
    ASSERT_EQ(frames.size(), pngs.size());
    size_t see_through = 0;
    // The alpha is the last of each pixel's four bytes, hence the start at 3. Without the cast, a
    // signed char would turn 255 into -1 and count opaque pixels as see-through.
    for (size_t i = 3; i < frames.size(); i += 4) see_through += uint8_t(frames[i]) < 255;
    EXPECT_GT(see_through, 0u);
    // Only the FFV1 clip can be held to the exact bytes. ProRes is lossy, so for out.mov the
    // checks above are limited to the alpha.
    if (name == "out.mkv") {
      EXPECT_TRUE(frames == pngs) << "FFV1 is lossless";
    }
  }
}

// Each audio packet, its timestamps, size, bytes and side data, as ffmpeg's framemd5 lists them;
// the muxer's version line left out.
std::string AudioPackets(const fs::path& clip) {
  const std::string listed = Tool(kFfmpeg, {"-nostdin", "-i", clip.string(), "-map", "0:a", "-c",
                                            "copy", "-f", "framemd5", "-"})
                                 .out;
  std::string kept;
  std::istringstream lines(listed);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("#software", 0) != 0) kept += line + "\n";
  }
  return kept;
}

// The audio is what ffmpeg's own `-c:a copy` writes into the same container, packet for packet:
// AAC's priming packet (before the first frame, with its skip-samples side data) included.
// An output that cannot hold alpha shows the footage under the bubbles unless a background is
// asked for, and one line says what is laid under them and how to keep the transparency.
TEST(CliVideo, AnOutputWithoutAlphaShowsTheFootageAndSaysSo) {
  TempFolder folder;
  std::vector<std::string> make = TestSource("25", 3);
  make.insert(make.end(), {"-c:v", "ffv1", (folder / "in.mkv").string()});
  Ffmpeg(make);
  const std::string in = (folder / "in.mkv").string();
  const struct {
    std::string output;
    std::vector<std::string> options;
    std::string says;  // empty: no line about alpha
  } cases[] = {
      {"default.mp4",
       {},
       "H.264 in MP4 holds no alpha, so the bubbles are laid over the layer (--background input); "
       "give --background to choose what they are laid over, or --codec png to keep the "
       "transparency"},
      {"vp9.mp4",
       {"--codec", "vp9"},
       "VP9 in MP4 holds no alpha (VP9 keeps alpha only in .webm or .mkv)"},
      {"prores.mov",
       {"--codec", "prores"},
       "or --codec prores4444 or png to keep the transparency"},
      {"transparent.mp4", {"--background", "transparent"}, "leaves black where no bubble is"},
      {"black.mp4", {"--background", "#000000"}, ""},
      {"alpha.webm", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<std::string> args = {
        "-q", "--threads", "1", "-i", in, "-o", (folder / c.output).string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome outcome = RunRenderer(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    if (c.says.empty()) {
      EXPECT_EQ(outcome.err.find("alpha"), std::string::npos) << outcome.err;
    } else {
      EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    }
  }
  RenderOrFail({"-q", "--threads", "1", "-i", in, "-o", (folder / "input.mp4").string(),
                "--background", "input"});
  EXPECT_TRUE(RawFrames(folder / "default.mp4", "rgba") == RawFrames(folder / "input.mp4", "rgba"));
}

TEST(CliVideo, AudioPacketsAreThoseOfFfmpegsCopy) {
  const struct {
    std::string source;
    std::vector<std::string> audio;
    std::vector<std::string> outputs;
  } cases[] = {
      {"pcm.mov", {"-c:a", "pcm_s16le"}, {"out.mov", "out.mkv"}},
      {"aac.mp4", {"-c:a", "aac"}, {"out.mov", "out.mp4", "out.mkv"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    TempFolder folder;
    // As long as the frames, so that the whole of the audio goes with them.
    std::vector<std::string> make = TestSource("25", 5);
    make.insert(make.end(),
                {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=0.2", "-c:v",
                 "libx264"});
    make.insert(make.end(), c.audio.begin(), c.audio.end());
    make.push_back((folder / c.source).string());
    Ffmpeg(make);
    for (const std::string& output : c.outputs) {
      SCOPED_TRACE(output);
      RenderOrFail({"-q", "-i", (folder / c.source).string(), "-o", (folder / output).string(),
                    "--background", "input"});
      const fs::path copied = folder / ("ffmpeg_" + output);
      Ffmpeg({"-i", (folder / c.source).string(), "-map", "0:a", "-c:a", "copy", copied.string()});
      const std::string want = AudioPackets(copied);
      EXPECT_NE(want.find("0,"), std::string::npos) << want;
      EXPECT_EQ(AudioPackets(folder / output), want);
    }
  }
}

// The colour tags are carried, and the timecode is that of each chunk's first frame, so farm
// chunks join into one timeline.
// Audio and subtitles go where the container holds them, audio it cannot hold is converted
// (Opus in WebM, AAC in MP4 and QuickTime); every stream not copied as it is is named, with why
// and where it would go, one line each.
TEST(CliVideo, EachStreamIsCarriedConvertedOrNamed) {
  TempFolder folder;
  { std::ofstream(folder / "in.srt") << "1\n00:00:00,000 --> 00:00:00,080\nhello\n"; }
  std::vector<std::string> make = TestSource("25", 3);
  make.insert(make.end(), {"-f",
                           "lavfi",
                           "-i",
                           "sine=duration=0.12",
                           "-i",
                           (folder / "in.srt").string(),
                           "-map",
                           "0",
                           "-map",
                           "1",
                           "-map",
                           "1",
                           "-map",
                           "2",
                           "-c:v",
                           "ffv1",
                           "-c:a:0",
                           "aac",
                           "-c:a:1",
                           "pcm_s16le",
                           "-c:s",
                           "subrip",
                           (folder / "in.mkv").string()});
  Ffmpeg(make);
  const struct {
    std::string output;
    std::string streams;  // as ffprobe names their codecs
    std::vector<std::string> named;
  } cases[] = {
      {"out.mkv", "ffv1\naac\npcm_s16le\nsubrip\n", {}},
      {"out.mov",
       "prores\naac\npcm_s16le\n",
       {"stream 3 (subtitle subrip) is not carried: QuickTime (.mov) does not hold subrip; a .mkv "
        "output carries it"}},
      {"out.mp4",
       "h264\naac\naac\n",
       {"stream 2 (audio pcm_s16le) is converted to AAC: MP4 (.mp4) does not hold pcm_s16le; a "
        ".mov or .mkv output carries it as it is",
        "stream 3 (subtitle subrip) is not carried"}},
      {"out.webm",
       "vp9\nopus\nopus\n",
       {"stream 1 (audio aac) is converted to Opus: WebM (.webm) does not hold aac; a .mov, .mkv "
        "or .mp4 output carries it as it is",
        "stream 2 (audio pcm_s16le) is converted to Opus",
        "stream 3 (subtitle subrip) is not carried"}},
  };
  // The loudness of the second audio stream, in dB, as ffmpeg's astats measures it.
  const auto loudness = [&](const fs::path& clip) {
    const std::string err = Tool(kFfmpeg, {"-v", "info", "-nostdin", "-i", clip.string(), "-map",
                                           "0:a:1", "-af", "astats=metadata=0", "-f", "null", "-"})
                                .err;
    const size_t at = err.find("RMS level dB: ");
    return at == std::string::npos ? 0.0 : std::stod(err.substr(at + 14));
  };
  const double source_loudness = loudness(folder / "in.mkv");
  EXPECT_LT(source_loudness, -1.0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const fs::path out = folder / c.output;
    const Outcome outcome = RunRenderer(
        {"-q", "-i", (folder / "in.mkv").string(), "-o", out.string(), "--background", "input"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(
        Tool(kFfprobe, {"-show_entries", "stream=codec_name", "-of", "csv=p=0", out.string()}).out,
        c.streams);
    size_t lines = 0;
    for (const std::string word : {"is not carried", "is converted"}) {
      for (size_t at = outcome.err.find(word); at != std::string::npos;
           at = outcome.err.find(word, at + 1))
        ++lines;
    }
    EXPECT_EQ(lines, c.named.size()) << outcome.err;
    for (const std::string& line : c.named)
      EXPECT_NE(outcome.err.find(line), std::string::npos) << outcome.err;
    // Converted or copied, the sound is the source's.
    EXPECT_NEAR(loudness(out), source_loudness, 1.0);
  }
}

TEST(CliVideo, ColourTagsAndEachChunksTimecodeAreCarried) {
  TempFolder folder;
  std::vector<std::string> make = TestSource("25", 20);
  make.insert(make.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-colorspace", "bt709",
                           "-color_primaries", "bt709", "-color_trc", "bt709", "-timecode",
                           "01:00:10:00", (folder / "in.mov").string()});
  Ffmpeg(make);
  const struct {
    std::vector<std::string> frames;
    std::string timecode;
  } cases[] = {
      {{}, "01:00:10:00"},
      {{"-f", "10-19"}, "01:00:10:10"},
      {{"--input-offset", "5", "-f", "0-4"}, "01:00:10:05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timecode);
    std::vector<std::string> args = {"-q", "-i", (folder / "in.mov").string(), "-o",
                                     (folder / "out.mov").string()};
    args.insert(args.end(), c.frames.begin(), c.frames.end());
    RenderOrFail(args);
    EXPECT_EQ(Probe(folder / "out.mov",
                    "stream=color_space,color_primaries,color_transfer:stream_tags=timecode"),
              "bt709\nbt709\nbt709\n" + c.timecode + "\n");
  }
}

// A render of frames 6 to 9 must give the same pictures as those frames of the full render,
// although it starts in the middle of the clip.
TEST(CliVideo, AChunkReadsTheSameFramesAsAWholeRender) {
  TempFolder folder;
  std::vector<std::string> make = TestSource("25", 12);
  // Key frames at the regular spacing fall on 0, 4 and 8, so frame 6 is between two of them and
  // can only be decoded from an earlier one. The B-frames add a decoding order that differs from
  // the display order.
  make.insert(make.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "4", "-bf", "2",
                           (folder / "in.mp4").string()});
  Ffmpeg(make);
  RenderOrFail({"-q", "-i", (folder / "in.mp4").string(), "-o", (folder / "whole.mkv").string()});
  RenderOrFail({"-q", "-i", (folder / "in.mp4").string(), "-f", "6-9", "-o",
                (folder / "chunk.mkv").string()});
  const std::string whole = RawFrames(folder / "whole.mkv", "rgba");
  const std::string chunk = RawFrames(folder / "chunk.mkv", "rgba");
  // 64 * 48 * 4 = 12288 bytes a frame, so the chunk should match the whole from byte 73728 on.
  const size_t frame = 64 * 48 * 4;
  // Asserted because substr below throws if its start is past the end of the string.
  ASSERT_EQ(whole.size(), 12 * frame);
  ASSERT_EQ(chunk.size(), 4 * frame);
  EXPECT_TRUE(chunk == whole.substr(6 * frame, 4 * frame));
}

// Frame threads hand pictures back later than they take packets; the frames are a single
// thread's all the same.
TEST(CliVideo, AThreadedDecodeReadsTheFramesOfASingleThreadedOne) {
  TempFolder folder;
  std::vector<std::string> make = TestSource("25", 24);
  make.insert(make.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "6", "-bf", "3",
                           (folder / "in.mp4").string()});
  Ffmpeg(make);
  for (const char* threads : {"1", "8"}) {
    RenderOrFail({"-q", "-i", (folder / "in.mp4").string(), "--threads", threads, "--background",
                  "input", "-o", (folder / (std::string("threads_") + threads + ".mkv")).string()});
  }
  const std::string one = RawFrames(folder / "threads_1.mkv", "rgba");
  ASSERT_EQ(one.size(), 24u * 64 * 48 * 4);
  EXPECT_TRUE(one == RawFrames(folder / "threads_8.mkv", "rgba"));
}

TEST(CliVideo, AVariableRateClipShowsThePictureOfEachFramesTime) {
  TempFolder folder;
  // Frame 2 of a 25 fps source dropped, timestamps kept: time 2/25 still shows picture 1.
  std::vector<std::string> make = TestSource("25", 6, "select='not(eq(n\\,2))'");
  // Passthrough writes each frame with the timestamp it came with; a constant rate would fill the
  // gap with a repeated frame and leave nothing to test.
  make.insert(make.end(),
              {"-fps_mode", "passthrough", "-c:v", "ffv1", (folder / "vfr.mkv").string()});
  Ffmpeg(make);
  // Run without RenderOrFail because the message is wanted even though the render succeeds: it
  // must mention the variable rate.
  const Outcome outcome = RunRenderer({"-q", "-i", (folder / "vfr.mkv").string(), "-f", "0-5", "-o",
                                       (folder / "out.mkv").string(), "--background", "input"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("variable frame rate"), std::string::npos) << outcome.err;
  // The pictures as stored, 0, 1, 3, 4, 5; frame 2's time is within picture 1's display.
  Ffmpeg({"-i", (folder / "vfr.mkv").string(), "-fps_mode", "passthrough", "-pix_fmt", "rgba",
          (folder / "picture_%d.png").string()});
  // The number of the picture file for each frame, counted from 1. Frame 2 repeats file 2, which
  // is picture 1, and frame 3 takes file 3, which is picture 3 because picture 2 was never stored.
  const int shown[] = {1, 2, 2, 3, 4, 5};
  for (int frame = 0; frame < 6; ++frame) {
    // Builds the constant-rate sequence the clip should amount to. Frame n is stored as in_(n+1),
    // which matches the --input-offset of 1 below.
    fs::copy_file(folder / ("picture_" + std::to_string(shown[frame]) + ".png"),
                  folder / ("in_" + std::to_string(frame + 1) + ".png"));
  }
  RenderOrFail({"-q", "-i", (folder / "in_#.png").string(), "--input-offset", "1", "-f", "0-5",
                "-o", (folder / "seq_#.png").string(), "--background", "input"});
  EXPECT_TRUE(RawFrames(folder / "out.mkv", "rgba") == RawFrames(folder / "seq_%d.png", "rgba"));
}

// A clip cut in half must end the render with an error, yet leave an output that holds the frames
// completed before the cut.
TEST(CliVideo, ATruncatedClipEndsTheRenderWithThePlayableFramesBeforeIt) {
  TempFolder folder;
  std::vector<std::string> make = TestSource("25", 40);
  make.insert(make.end(), {"-c:v", "ffv1", (folder / "whole.mkv").string()});
  Ffmpeg(make);
  const std::string bytes = FileText(folder / "whole.mkv");
  { std::ofstream(folder / "cut.mkv", std::ios::binary) << bytes.substr(0, bytes.size() / 2); }
  const Outcome outcome = RunRenderer({"-q", "--threads", "2", "-i", (folder / "cut.mkv").string(),
                                       "-o", (folder / "out.mkv").string()});
  EXPECT_EQ(outcome.status, 3) << outcome.err;
  EXPECT_NE(outcome.err.find("past the end of the clip"), std::string::npos) << outcome.err;
  // Counted by decoding the output, so the number in the message is checked against the file and
  // not just against itself.
  const int frames = FramesIn(folder / "out.mkv");
  EXPECT_GT(frames, 0);
  EXPECT_NE(outcome.err.find("holds the " + std::to_string(frames) + " frames"), std::string::npos)
      << outcome.err;
  // The three are whole.mkv, cut.mkv and out.mkv.
  EXPECT_EQ(folder.Names().size(), 3u) << "no temporary is left";
}

TEST(CliVideo, AStopSignalMidClipLeavesAPlayableClip) {
  // Declared before the child so that it is destroyed after it: Child's destructor waits for the
  // program to end, and the folder must last until then.
  TempFolder folder;
  // 1000 frames with many bubbles, meant to keep the program busy long enough for the signal to
  // arrive in mid-render.
  Child render(RendererCommand({"--card", "320x240", "--bubble-amount", "3000", "--threads", "2",
                                "-f", "0-999", "-o", (folder / "out.mov").string()}));
  // Stopped once the encoder has taken frames: the temporary beside the target has grown.
  const auto written = [&] {
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      // The output grows under a temporary name first. Waiting for 20000 bytes rather than for the
      // file to appear makes sure that more than an opening header has been written.
      if (entry.path().filename().string().find("out.mov.tmp") != std::string::npos &&
          entry.file_size() > 20000)
        return true;
    }
    return false;
  };
  // Checks every 20 ms, for 3000 * 20 ms = 60 s at most, so a render that never writes fails the
  // test and does not hang it here.
  for (int wait = 0; wait < 3000 && !written(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(written());
  // The signal must come before Wait, which blocks until the child ends and then forgets its pid.
  render.Interrupt();
  const Outcome outcome = render.Wait();
  // 128 + 2, SIGINT being signal 2. WaitForChild reports the same number for a child killed
  // outright, so the checks on the clip below are what show an orderly stop.
  EXPECT_EQ(outcome.status, 130) << outcome.err;
  const int frames = FramesIn(folder / "out.mov");
  EXPECT_GT(frames, 0);
  // Fewer than the 1000 asked for, so the signal did cut the render short.
  EXPECT_LT(frames, 1000);
  EXPECT_NE(outcome.err.find("holds the " + std::to_string(frames) + " frames"), std::string::npos)
      << outcome.err;
  // The finished clip is alone in the folder: the temporary seen while waiting is gone.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.mov"});
}

// A render killed outright (SIGKILL) leaves its hidden temporary; the next render of that clip
// removes it, and keeps the temporaries of processes that still run.
// What the render does with a turned, interlaced clip at another --fps is said, one line each.
TEST(CliVideo, ATurnedInterlacedClipAtAnotherRateIsToldWhatTheRenderDoes) {
  TempFolder folder;
  std::vector<std::string> make = TestSource("30000/1001", 3);
  make.insert(make.end(),
              {"-f", "lavfi", "-i", "sine=duration=0.1", "-c:v", "libx264", "-flags", "+ildct+ilme",
               "-top", "1", "-c:a", "aac", (folder / "flat.mp4").string()});
  Ffmpeg(make);
  // The muxer writes the turn when copying, not when encoding.
  Ffmpeg({"-i", (folder / "flat.mp4").string(), "-c", "copy", "-metadata:s:v:0", "rotate=90",
          (folder / "in.mp4").string()});
  const Outcome outcome = RunRenderer({"-q", "-i", (folder / "in.mp4").string(), "--fps", "25",
                                       "-o", (folder / "out.mov").string()});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  for (const std::string line :
       {"asks to be shown turned 90 degrees anticlockwise; its frames are rendered as stored",
        "is interlaced (top field first); each frame is rendered as one picture",
        "runs at 30000/1001 frames a second: each of its frames is one frame at --fps 25/1, so "
        "the render plays 1.2 times as long, and the copied audio, at its own speed, no longer "
        "matches it"})
    EXPECT_NE(outcome.err.find(line), std::string::npos) << line << "\n" << outcome.err;
  const Outcome plain = RunRenderer(
      {"-q", "-i", (folder / "out.mov").string(), "-o", (folder / "again.mov").string()});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
}

// A file of two video streams renders the first, or the one --video-stream names, and says the
// other is not carried.
TEST(CliVideo, AnotherVideoStreamIsChosenByItsNumber) {
  TempFolder folder;
  const std::string in = (folder / "two.mkv").string();
  Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25,trim=end_frame=2", "-f", "lavfi", "-i",
          "color=red:size=32x24:rate=25,trim=end_frame=2", "-map", "0", "-map", "1", "-c:v", "ffv1",
          in});
  const struct {
    std::vector<std::string> choice;
    int status;
    std::string width;  // of the clip written
    std::string says;
  } cases[] = {
      {{},
       0,
       "64\n",
       "stream 1 (video ffv1) is not carried: one video stream is rendered (--video-stream"},
      {{"--video-stream", "1"},
       0,
       "32\n",
       "stream 0 (video ffv1) is not carried: one video stream is rendered"},
      {{"--video-stream", "2"},
       3,
       "",
       "--video-stream 2 is not one of its video streams (streams 0 and 1; --list-streams shows "
       "them)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const fs::path out = folder / "out.mkv";
    fs::remove(out);
    std::vector<std::string> args = {"-q", "-i", in, "-o", out.string()};
    args.insert(args.end(), c.choice.begin(), c.choice.end());
    const Outcome outcome = RunRenderer(args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    if (c.status == 0) {
      EXPECT_EQ(Probe(out, "stream=width"), c.width);
    }
  }
  const Outcome listed = RunRenderer({"-i", in, "--list-streams", "--video-stream", "1"});
  EXPECT_NE(listed.out.find("stream 1: video ffv1 32x24 yuv420p (the frames read)"),
            std::string::npos)
      << listed.out;
}

TEST(CliVideo, TheTemporaryOfAKilledRenderIsRemovedByTheNext) {
  TempFolder folder;
  const long gone = std::stol(FileText("/proc/sys/kernel/pid_max")) + 1;  // no process has it
  const std::string stale = ".out.mov.tmp-" + std::to_string(gone) + "-0";
  const std::string running = ".out.mov.tmp-1-0";  // init's
  for (const std::string& name :
       {stale, running, std::string(".other.mov.tmp-") + std::to_string(gone) + "-0"})
    std::ofstream(folder / name) << "partial";
  RenderOrFail({"-q", "--card", "64x48", "-o", (folder / "out.mov").string()});
  std::vector<std::string> names = folder.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".other.mov.tmp-" + std::to_string(gone) + "-0",
                                             running, "out.mov"}));
}

TEST(CliVideo, RefusesWhatCannotWork) {
  TempFolder folder;
  std::vector<std::string> make = TestSource("25", 2);
  make.insert(make.end(), {"-c:v", "ffv1", (folder / "in.mkv").string()});
  Ffmpeg(make);
  const std::string in = (folder / "in.mkv").string();
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"-i", in, "-o", in}, 2, "is the input file"},
      {{"-i", in, "-o", (folder / "out.webm").string(), "--codec", "prores"},
       2,
       "does not hold ProRes 422 HQ"},
      {{"-i", in, "-o", (folder / "out.mov").string(), "--codec", "vp9"},
       2,
       "QuickTime (.mov) does not hold VP9, which goes in .webm, .mkv or .mp4; give one of those, "
       "or --codec prores4444, prores, h264 or png"},
      {{"-i", in, "-o", (folder / "out.mov").string(), "--codec", "mpeg2"},
       2,
       "--codec: 'mpeg2' is not prores4444, prores, h264, ffv1, png or vp9"},
      {{"-i", in, "-o", (folder / "out_##.mov").string()}, 2, "give it no frame number field"},
      {{in, "out.mov"},
       2,
       "the input and output take -i and -o: spumora-render -i " + in + " -o out.mov"},
      {{"-i", in, "-o", (folder / "out.avi").string()},
       2,
       "is a kind of video file spumora-render does not write; it writes .mov, .mkv, .mp4 and "
       ".webm"},
      {{"-i", in, "-o", (folder / "k.mkv").string(), "--bubble-speed", "0=1,10=3"},
       2,
       "keyframes are FRAME:VALUE, with a colon"},
      {{"-i", in, "-o", (folder / "q.mov").string(), "--video-quality", "150"},
       2,
       "--video-quality: '150' is not a whole number from 0 to 100"},
      {{"-i", (folder / "missing.mov").string(), "-o", (folder / "o.mkv").string()},
       3,
       "missing.mov"},
      {{"-i", in, "-f", "5", "-o", (folder / "o.png").string()}, 3, "past the end of the clip"},
      {{"--card", "65x49", "-o", (folder / "odd.mp4").string(), "--background", "input"},
       4,
       "H.264 needs an even width and height, and the frames are 65x49"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const Outcome outcome = RunRenderer(c.args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
  }
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.mkv"});
}

// A listening socket on 127.0.0.1 that tells whether anything connected to it.
class LoopbackListener {
 public:
  LoopbackListener() {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(socket_, 16) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      ADD_FAILURE() << "no loopback listener";
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackListener() { close(socket_); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Whether a connection waits to be accepted (a refused one still reached the socket).
  bool Connected() const {
    pollfd ready{socket_, POLLIN, 0};
    return poll(&ready, 1, 0) > 0;
  }

 private:
  int socket_ = -1;
  int port_ = 0;
};

// Inputs are local files: a protocol prefix names the file the output guard compares, and an
// address of any other protocol, or a local file that names one, reaches nothing.
TEST(CliVideo, InputsAreLocalFilesWhateverTheirNamesSay) {
  TempFolder folder;
  std::vector<std::string> make = TestSource("25", 2);
  make.insert(make.end(), {"-c:v", "ffv1", (folder / "in.mkv").string()});
  Ffmpeg(make);
  const std::string in = (folder / "in.mkv").string();
  const std::string before = FileText(in);
  const LoopbackListener listener;
  const std::string at = listener.Address();
  {
    std::ofstream(folder / "list.ffconcat")
        << "ffconcat version 1.0\nfile 'http://" << at << "/clip.mkv'\n";
    std::ofstream(folder / "list.m3u8") << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://"
                                        << at << "/segment.ts\n#EXT-X-ENDLIST\n";
  }
  const std::string out = (folder / "out.mkv").string();
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"-i", "file:" + in, "-o", in}, 2, "is the input file"},
      {{"-i", "concat:" + in, "-o", in}, 2, "is not a local file but a 'concat:' address"},
      {{"-i", "http://" + at + "/clip.mp4", "-o", out}, 2, "'http:' address"},
      {{"-i", "rtsp://" + at + "/clip", "-o", out}, 2, "'rtsp:' address"},
      {{"-i", "async:http://" + at + "/clip.mp4", "-o", out}, 2, "'async:' address"},
      {{"-i", "tcp://" + at, "-o", out}, 2, "'tcp:' address"},
      {{"-i", "tcp://" + at, "--list-streams"}, 2, "'tcp:' address"},
      {{"-i", (folder / "list.ffconcat").string(), "-o", out}, 3, "list.ffconcat"},
      {{"-i", (folder / "list.m3u8").string(), "-o", out}, 3, "list.m3u8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const Outcome outcome = RunRenderer(c.args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
  }
  EXPECT_FALSE(listener.Connected()) << "an input reached the network";
  EXPECT_TRUE(FileText(in) == before);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.mkv", "list.ffconcat", "list.m3u8"}));
  // The file a prefix names is read.
  RenderOrFail({"-q", "-i", "file:" + in, "-o", out});
  EXPECT_EQ(FramesIn(out), 2);
}

// A 10-bit clip fits a 16-bit world whole: only a depth below it is said to lose anything.
TEST(CliVideo, ATenBitClipIsToldOnlyWhatItsDepthLoses) {
  TempFolder folder;
  std::vector<std::string> make = TestSource("25", 1, "format=yuv422p10le");
  make.insert(make.end(), {"-c:v", "prores_ks", (folder / "in.mov").string()});
  Ffmpeg(make);
  const std::string in = (folder / "in.mov").string();
  const Outcome deep = RunRenderer({"-q", "-i", in, "-o", (folder / "deep.mkv").string()});
  EXPECT_EQ(deep.status, 0) << deep.err;
  EXPECT_EQ(deep.err.find("--depth"), std::string::npos) << deep.err;
  const Outcome shallow =
      RunRenderer({"-q", "-i", in, "--depth", "8", "-o", (folder / "shallow.mkv").string()});
  EXPECT_EQ(shallow.status, 0) << shallow.err;
  EXPECT_NE(shallow.err.find("they have 10 bits; each channel keeps 256 levels"), std::string::npos)
      << shallow.err;
}

// A clip output on a full disk keeps nothing and says so once (root only: a small tmpfs).
TEST(CliVideo, AFullDiskKeepsNothingAndSaysItOnce) {
  TempFolder folder;
  const fs::path small = folder / "small";
  fs::create_directory(small);
  const std::string where = small.string();
  if (geteuid() != 0 ||
      Child({"/bin/mount", "-t", "tmpfs", "-o", "size=200k", "tmpfs", where}).Wait().status != 0)
    GTEST_SKIP() << "needs a tmpfs mount (root)";
  const Outcome outcome =
      RunRenderer({"-q", "--card", "320x240", "-f", "0-99", "-o", (small / "full.mov").string()});
  const std::vector<std::string> left = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(small))
      names.push_back(entry.path().filename().string());
    return names;
  }();
  Child({"/bin/umount", where}).Wait();
  EXPECT_EQ(outcome.status, 4) << outcome.err;
  const std::string reason = "No space left on device";
  const size_t first = outcome.err.find(reason);
  EXPECT_NE(first, std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find(reason, first + 1), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("nothing was kept"), std::string::npos) << outcome.err;
  EXPECT_TRUE(left.empty());
}

// Lists a clip without rendering it; no output is given.
TEST(CliVideo, ListStreamsSaysWhatTheRenderReads) {
  TempFolder folder;
  std::vector<std::string> make = TestSource("30000/1001", 3, "format=yuva444p10le");
  make.insert(make.end(), {"-c:v", "prores_ks", "-profile:v", "4", (folder / "in.mov").string()});
  Ffmpeg(make);
  const Outcome outcome = RunRenderer({"-i", (folder / "in.mov").string(), "--list-streams"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The lines are matched with their column spacing, so a change to the layout of the listing must
  // be made here too. The 3 frames are listed as 0-2 because frames count from 0.
  for (const std::string line :
       {"stream 0: video prores 64x48", "16 bits a channel (16-bit render), with alpha",
        "rate            30000/1001", "frame count     3 (frames 0-2)"})
    EXPECT_NE(outcome.out.find(line), std::string::npos) << line << "\n" << outcome.out;
}

// FFmpeg's libraries are loaded with the video module beside the program only when a clip is
// opened: a copy of the renderer without the module (or with a damaged one) still renders images,
// and refuses a clip in and a clip out naming the module and where it was looked for.
TEST(CliVideo, WithoutItsVideoModuleClipsAreRefusedByTheModulesName) {
  TempFolder folder;
  std::vector<std::string> make = TestSource("25", 2);
  make.insert(make.end(), {"-c:v", "ffv1", (folder / "in.mkv").string()});
  Ffmpeg(make);
  TempFolder copy;
  const fs::path module = SPUMORA_MODULE_PATH;
  for (const fs::path& file :
       {fs::path(SPUMORA_RENDER_PATH), module, fs::path(module).replace_extension(".pipl")})
    fs::copy_file(file, copy / file.filename().string());
  const std::string program = (copy / fs::path(SPUMORA_RENDER_PATH).filename()).string();
  const std::string in = (folder / "in.mkv").string();
  const std::string beside = (copy / "spumora-clips.so").string();
  const struct {
    const char* module_text;  // nullptr: no module there
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {nullptr, {"-i", in, "-o", (folder / "o.png").string()}, 3, "which is not there"},
      {nullptr, {"--card", "64x48", "-o", (folder / "o.mkv").string()}, 2, "'" + beside + "'"},
      {nullptr, {"-i", in, "--list-streams"}, 2, "which is not there"},
      {"not a library", {"-i", in, "-o", (folder / "o.png").string()}, 3, "cannot be loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    fs::remove(beside);
    if (c.module_text) std::ofstream(beside) << c.module_text;
    std::vector<std::string> command = {program};
    command.insert(command.end(), c.args.begin(), c.args.end());
    const Outcome outcome = Child(command).Wait();
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find("video files need spumora-clips.so"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
  }
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.mkv"});
  const Outcome image =
      Child({program, "--card", "64x48", "-q", "-o", (folder / "o.png").string()}).Wait();
  EXPECT_EQ(image.status, 0) << image.err;
}

}  // namespace
}  // namespace spumora_test
