// Video files through FFmpeg's libraries: a clip read frame by frame as straight RGBA images, and
// a clip written from them. Frame f of a clip is the picture shown at f / rate seconds from its
// first frame. Failures are ImageReadError or ImageWriteError naming the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imageio/image_io.h"

namespace imageio {

// Whether this build reads and writes clips (the Windows build has no FFmpeg libraries), and the
// sentence that says so when it does not.
bool ClipsAvailable();
std::string ClipsUnavailableText();

// The names --codec takes, in the order the help and the messages give them. The Linux writer
// has an encoder for each (a test holds its table to this list).
const std::vector<std::string>& ClipCodecNames();

// Whether the path names a container clips are written to (the codec table's clip rows), by
// extension in any case.
bool IsClipOutputPath(const std::filesystem::path& path);

struct FrameRateRatio {
  int32_t num = 25;
  int32_t den = 1;
};

// The colour tags and timecode a clip says about its video, carried to a clip written from it;
// the values are FFmpeg's own numbers for primaries, transfer, matrix and range (0 or 2: unset).
struct ClipTags {
  int primaries = 2;
  int transfer = 2;
  int matrix = 2;
  int range = 0;
  std::string timecode;
};

struct ClipInfo {
  int32_t width = 0;
  int32_t height = 0;
  SampleType sample = SampleType::kU8;  // 8 bits or fewer: kU8, deeper: kU16
  int bits = 8;                         // of the stream's samples (10 for ProRes)
  bool alpha = false;
  FrameRateRatio rate;
  bool variable_rate = false;
  int64_t frame_count = 0;   // the video stream's own: its count, its duration, or its packets
  int rotation = 0;          // degrees the clip asks to be shown turned by, anticlockwise
  std::string interlaced;    // "top field first", "bottom field first"; empty: progressive
  std::string codec;         // "h264"
  std::string pixel_format;  // "yuv420p"
  ClipTags tags;
  int audio_streams = 0;
  // One line for each of the file's streams, the one read marked.
  std::vector<std::string> streams;
};

// Opens the first video stream, or stream number `video_stream` of the file. Not for use from
// several threads at once.
class ClipReader {
 public:
  // `threads`: the decoder's own threads (0: FFmpeg's choice). A frame whose data cannot be
  // decoded (a packet the file's reader skipped, one the decoder refused or a frame it concealed)
  // fails ReadFrame, or with `keep_damaged` shows the picture decoded before it and is listed.
  // Throws ImageReadError.
  ClipReader(const std::filesystem::path& path, int threads, int32_t max_size,
             bool keep_damaged = false, int video_stream = -1);
  ~ClipReader();
  ClipReader(const ClipReader&) = delete;
  ClipReader& operator=(const ClipReader&) = delete;

  const ClipInfo& info() const;
  // The picture shown at frame `index`, as RGBA of info().sample: decodes forward from where the
  // reader stands, seeking to the key frame before `index` when it is behind or far ahead.
  // Throws ImageReadError for a frame past the end or a clip that cannot be decoded there.
  Image ReadFrame(int64_t index);
  // Whether a frame decoded so far fell off the rate's grid (skipped or shared a frame's time):
  // the clip is of variable rate though its header does not say so.
  bool irregular_times_seen() const;
  // The damaged frames ReadFrame has shown (with `keep_damaged`), in the order first read.
  const std::vector<int64_t>& damaged_frames_shown() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

struct ClipWriteOptions {
  std::string codec;  // prores4444, prores, h264, ffv1, png, vp9; empty: the container's default
  int quality = -1;   // 0 (smallest) to 100 (best); -1: the encoder's default
  int threads = 0;    // the encoder's own threads; 0: FFmpeg's choice
  FrameRateRatio rate;
  SampleType sample = SampleType::kU8;  // of the frames handed to Write
  ClipTags tags;
  // The audio and subtitle streams of this clip are copied packet for packet (those the
  // container holds), from the time of its frame
  // `audio_first_frame` on, for the length of what is written.
  std::filesystem::path audio_from;
  int video_stream = -1;  // the stream of `audio_from` rendered: not copied (-1: the first)
  int64_t audio_first_frame = 0;
};

// The encoder and container a path and options give, in words ("ProRes 4444 in QuickTime"), and
// whether its frames keep alpha. Throws ImageWriteError for a codec the container cannot hold.
struct ClipEncoding {
  std::string codec;
  std::string description;
  bool keeps_alpha = false;
  // When it does not: the codecs of its container that would ("prores4444 or png"; empty when
  // none does), and why a codec that has alpha loses it there.
  std::string alpha_codecs;
  std::string alpha_lost_why;
};
ClipEncoding ClipEncodingFor(const std::filesystem::path& path, const std::string& codec);

// Writes a clip into a temporary file beside `path`; Finish puts it in place.
class ClipWriter {
 public:
  // Throws ImageWriteError.
  ClipWriter(const std::filesystem::path& path, int32_t width, int32_t height,
             const ClipWriteOptions& options);
  ~ClipWriter();  // unfinished: the temporary is removed
  ClipWriter(const ClipWriter&) = delete;
  ClipWriter& operator=(const ClipWriter&) = delete;

  // The next frame, straight RGBA of the options' sample type. Throws ImageWriteError.
  void Write(const Image& frame);
  int64_t frames_written() const;
  // One line for each stream of the input clip that is not copied as it is, saying why ("stream 1
  // (audio pcm_s16le) is converted to AAC: MP4 (.mp4) does not hold pcm_s16le; a .mov or .mkv
  // output carries it as it is").
  const std::vector<std::string>& stream_notes() const;

  // Flushes the encoder and writes the trailer, so the file plays. A complete clip replaces
  // `path`; an incomplete one takes `path` only when nothing is there, and otherwise the name
  // beside it that is returned. Throws ImageWriteError.
  std::filesystem::path Finish(bool complete);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace imageio
