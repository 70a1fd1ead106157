// What the clip reader and writer share of FFmpeg: its headers, its error words, and the colour
// conversion settings.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/timecode.h>
#include <libswscale/swscale.h>
}

#include <filesystem>
#include <string>

namespace imageio::clip_detail {

// AV_TIME_BASE_Q, which is a C compound literal.
inline constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

std::string ErrorText(int error);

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
// URL, and nothing it names (a playlist, a concat script) reaches another protocol. FFmpeg's
// error code, or 0.
int OpenLocalInput(AVFormatContext** format, const std::filesystem::path& path);

// The same for an output file, opened for writing into `format->pb`.
int OpenLocalOutput(AVFormatContext* format, const std::filesystem::path& path);

// The libraries' own log lines off: failures reach the user as our messages.
void QuietLibraries();

// The matrix a clip's YUV is read and written with: its tag, or when untagged BT.709 for HD
// (720 lines or more) and BT.601 below.
int MatrixFor(int tagged, int height);

// The stream's matrix and range for a YUV to RGB conversion, set as the ffmpeg command line's
// scale filter sets them.
void SetYuvToRgb(SwsContext* convert, const AVFrame* frame, int height);

// RGB to YUV of `matrix` in limited (or, with `full_range`, full) range.
void SetRgbToYuv(SwsContext* convert, int matrix, bool full_range);

}  // namespace imageio::clip_detail
