/*
 * Wraps the opening of files, the wording of errors and the colour setup of swscale. Both open
 * functions limit FFmpeg to the file protocol, and input is also limited to the demuxers left
 * after one table of refused formats; RefusedFormatOf uses the same table to say what a file is.
 * The error count is shared by the whole process and moves only once QuietLibraries has installed
 * its callback.
 */
#include "imageio/clip/clip_ffmpeg.h"

#include "imageio/clip/clip_io.h"
#include "imageio/utf8_path.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace imageio {
namespace clip_detail {

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

namespace {

// "file:" before the name keeps a name with a colon in it a file's name.
std::string FileUrl(const std::filesystem::path& path) { return "file:" + Utf8Of(path); }

// The caller frees the dictionary, after the open call has taken the options it knows out of it.
AVDictionary* FileProtocolOnly() {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  return options;
}

// FFmpeg may log from its own threads, hence the atomic. Relaxed order is enough because the count
// guards no other data.
std::atomic<uint64_t> library_errors{0};

void CountErrors(void*, int level, const char*, va_list) {
  // Lower levels are more severe, so this counts errors and worse but not warnings. The test is
  // needed here because FFmpeg hands a custom callback messages of every level.
  if (level <= AV_LOG_ERROR) library_errors.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

std::string ReadErrorText(int error) {
  if (error == AVERROR_INVALIDDATA) return "its data is damaged, or not what its format says";
  if (error == AVERROR(ENOMEM)) {
    return "it asks for more memory than can be had (its headers give sizes that cannot be "
           "right, or the system is short of memory)";
  }
  if (error == AVERROR_PATCHWELCOME)
    return "it uses a feature of its format that this build of FFmpeg does not read";
  if (error == AVERROR_EOF) return "it ends early (the file is truncated)";
  if (error == AVERROR(EACCES) || error == AVERROR(EPERM)) return "permission denied";
  if (error == AVERROR(ENOENT)) return "no such file";
  if (error == AVERROR(EIO)) return "the system could not read it (an input/output error)";
  return ErrorText(error);
}

void QuietLibraries() {
  av_log_set_level(AV_LOG_ERROR);
  av_log_set_callback(CountErrors);
}

uint64_t LibraryErrorCount() { return library_errors.load(std::memory_order_relaxed); }

namespace {

// `demuxer` is libavformat's name for the format; `words` is phrased to stand inside a message.
struct RefusedFormat {
  const char* demuxer;
  const char* words;
};

constexpr RefusedFormat kRefusedFormats[] = {
    {"concat", "a concat script (a list of other files)"},
    {"hls", "an HLS playlist (a list of other files or addresses)"},
    {"dash", "a DASH manifest (a list of other files or addresses)"},
    {"imf", "an IMF composition (a list of other files)"},
    {"sdp", "a session description (of a network stream)"},
    {"rtp", "a network stream"},
    {"rtsp", "a network stream"},
    {"sap", "a network stream"},
};

bool Refused(const char* name) {
  for (const RefusedFormat& refused : kRefusedFormats) {
    // A demuxer's name can be a comma-separated list, such as "matroska,webm"; matching one of its
    // names is enough to refuse it.
    if (av_match_name(refused.demuxer, name)) return true;
  }
  return false;
}

std::string ReadableFormatList() {
  std::string list;
  void* at = nullptr;
  while (const AVInputFormat* format = av_demuxer_iterate(&at)) {
    if (Refused(format->name)) continue;
    list += (list.empty() ? "" : ",") + std::string(format->name);
  }
  return list;
}

}  // namespace

const char* ReadableFormats() {
  // Built on the first call and kept until the program ends, so the returned pointer stays valid.
  static const std::string list = ReadableFormatList();
  return list.c_str();
}

std::string RefusedFormatOf(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return {};
  // Probing may read past the data it is given, so zeroed padding follows the 4096 bytes. buf_size
  // below counts only what was read.
  std::vector<uint8_t> start(4096 + AVPROBE_PADDING_SIZE, 0);
  const size_t got = std::fread(start.data(), 1, 4096, file);
  std::fclose(file);
  AVProbeData probe{};
  probe.filename = path;
  probe.buf = start.data();
  probe.buf_size = int(got);
  // The 1 says the file is already open, which leaves out demuxers that do their own opening. The
  // result is empty for an unrecognised file as well as for an accepted one.
  const AVInputFormat* format = av_probe_input_format(&probe, 1);
  if (!format) return {};
  for (const RefusedFormat& refused : kRefusedFormats) {
    if (av_match_name(refused.demuxer, format->name)) return refused.words;
  }
  return {};
}

int OpenLocalInput(AVFormatContext** format, const std::filesystem::path& path) {
  AVDictionary* options = FileProtocolOnly();
  // FFmpeg checks the demuxer it picks against this list and fails the open when it is not there.
  av_dict_set(&options, "format_whitelist", ReadableFormats(), 0);
  const int result = avformat_open_input(format, FileUrl(path).c_str(), nullptr, &options);
  av_dict_free(&options);
  return result;
}

int OpenLocalOutput(AVFormatContext* format, const std::filesystem::path& path) {
  AVDictionary* options = FileProtocolOnly();
  // On success the file stays open in `format->pb`, which the caller has to close.
  const int result =
      avio_open2(&format->pb, FileUrl(path).c_str(), AVIO_FLAG_WRITE, nullptr, &options);
  av_dict_free(&options);
  return result;
}

bool IsRgb(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

int MatrixFor(int tagged, int height) {
  // The RGB tag means no YUV matrix at all, so it is treated like a missing one: at height 576 it
  // gives SMPTE 170M, at 1080 BT.709.
  if (tagged != AVCOL_SPC_UNSPECIFIED && tagged != AVCOL_SPC_RESERVED && tagged != AVCOL_SPC_RGB)
    return tagged;
  return height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

namespace {

// Changes only the matrix and the ranges, keeping the brightness, contrast and saturation the
// context holds.
void SetMatrixAndRanges(SwsContext* convert, const int* matrix, int from_full, int to_full) {
  int* from_table = nullptr;
  int* to_table = nullptr;
  int current_from_full = 0;
  int current_to_full = 0;
  int brightness = 0;
  int contrast = 0;
  int saturation = 0;
  // The setter takes all the values at once, so the current ones are read first and handed back
  // unchanged.
  sws_getColorspaceDetails(convert, &from_table, &current_from_full, &to_table, &current_to_full,
                           &brightness, &contrast, &saturation);
  if (from_full < 0) from_full = current_from_full;
  if (to_full < 0) to_full = current_to_full;
  sws_setColorspaceDetails(convert, matrix, from_full, matrix, to_full, brightness, contrast,
                           saturation);
}

}  // namespace

void SetYuvToRgb(SwsContext* convert, const AVFrame* frame, int height) {
  // An untagged range keeps the context's own (-1).
  const int from_full =
      frame->color_range == AVCOL_RANGE_UNSPECIFIED ? -1 : frame->color_range == AVCOL_RANGE_JPEG;
  // A tagged range arrives as 1 for full and 0 for limited. The last -1 leaves the RGB side's
  // range alone.
  SetMatrixAndRanges(convert, sws_getCoefficients(MatrixFor(frame->colorspace, height)), from_full,
                     -1);
}

void SetRgbToYuv(SwsContext* convert, int matrix, bool full_range) {
  // Here the source is RGB and keeps its range, while the YUV side is always set explicitly.
  SetMatrixAndRanges(convert, sws_getCoefficients(matrix), -1, full_range ? 1 : 0);
}

}  // namespace clip_detail
}  // namespace imageio
