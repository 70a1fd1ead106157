// What the clip reader and writer share of FFmpeg: its headers, its error words, and the colour
// conversion settings.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/avstring.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/timecode.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <filesystem>
#include <string>

namespace imageio::clip_detail {

// AV_TIME_BASE_Q, which is a C compound literal.
inline constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

std::string ErrorText(int error);

// What a library's error says of a file being read, in words that name the file's fault rather
// than the library's ("its data is damaged" for AVERROR_INVALIDDATA); ErrorText for the rest.
std::string ReadErrorText(int error);

// Calls `fail(result)` for a negative result.
template <class Fail>
int Check(int result, Fail fail) {
  if (result < 0) fail(result);
  return result;
}

// The threads a decoder or encoder is given for `wanted`. Under ThreadSanitizer one: FFmpeg's
// own threads hand frames over through atomics in a library built without the sanitizer, which
// it cannot see, and every frame would be reported as a race.
inline int CodecThreads(int wanted) {
#if defined(__SANITIZE_THREAD__)
  (void)wanted;
  return 1;
#else
  return wanted;
#endif
}

// Opens a local file as FFmpeg's input, by the file protocol alone: its name is never taken for a
// URL, and nothing it names (a playlist, a concat script) reaches another protocol; and only by
// ReadableFormats, so such a file is never followed at all. FFmpeg's error code, or 0.
int OpenLocalInput(AVFormatContext** format, const std::filesystem::path& path);

// The same for an output file, opened for writing into `format->pb`.
int OpenLocalOutput(AVFormatContext* format, const std::filesystem::path& path);

// The libraries' own log lines off: failures reach the user as our messages. Their errors are
// still counted, since a demuxer that skips a damaged packet, or a decoder that conceals a
// damaged frame, says so only there.
void QuietLibraries();

// Every demuxer but those that read other files or the network by what the file names (a concat
// script, a playlist, a manifest, a session description), as libavformat's format_whitelist
// takes them: an input is its own file alone. A concat script naming itself is opened until the
// process runs out of files, and a playlist could name anything.
const char* ReadableFormats();

// The word for such a file, when its first bytes are one ("a concat script"); empty otherwise.
std::string RefusedFormatOf(const char* path);

// How many error lines the libraries have logged in this process so far.
uint64_t LibraryErrorCount();

// Whether the pixel format holds RGB (else YUV or grey).
bool IsRgb(AVPixelFormat format);

// The matrix a clip's YUV is read and written with: its tag, or when untagged BT.709 for HD
// (720 lines or more) and BT.601 below.
int MatrixFor(int tagged, int height);

// The stream's matrix and range for a YUV to RGB conversion, set as the ffmpeg command line's
// scale filter sets them.
void SetYuvToRgb(SwsContext* convert, const AVFrame* frame, int height);

// RGB to YUV of `matrix` in limited (or, with `full_range`, full) range.
void SetRgbToYuv(SwsContext* convert, int matrix, bool full_range);

}  // namespace imageio::clip_detail
