/*
 * These helpers open local files through FFmpeg, put its error codes into words and set the colour
 * conversion of a swscale context. Both conversion setters go through SetMatrixAndRanges, which
 * reads the context's present settings before writing them back, so the context must already be
 * set up when they are called.
 */
#include "renderer/imageio/clip_ffmpeg.h"

#include "renderer/imageio/clip_io.h"
#include "renderer/imageio/utf8_path.h"

namespace imageio {

bool ClipsAvailable() { return true; }

std::string ClipsUnavailableText() { return {}; }

namespace clip_detail {

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  // The result can be ignored because av_strerror fills in a generic text even for a code it does
  // not know.
  av_strerror(error, text, sizeof text);
  return text;
}

namespace {

// "file:" before the name keeps a name with a colon in it a file's name.
std::string FileUrl(const std::filesystem::path& path) { return "file:" + Utf8Of(path); }

// The caller owns the dictionary and must free it.
AVDictionary* FileProtocolOnly() {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  return options;
}

}  // namespace

int OpenLocalInput(AVFormatContext** format, const std::filesystem::path& path) {
  AVDictionary* options = FileProtocolOnly();
  const int result = avformat_open_input(format, FileUrl(path).c_str(), nullptr, &options);
  // The open call leaves the options it did not use in the dictionary, so it is freed after
  // success and failure alike.
  av_dict_free(&options);
  return result;
}

int OpenLocalOutput(AVFormatContext* format, const std::filesystem::path& path) {
  AVDictionary* options = FileProtocolOnly();
  const int result =
      avio_open2(&format->pb, FileUrl(path).c_str(), AVIO_FLAG_WRITE, nullptr, &options);
  av_dict_free(&options);
  return result;
}

void QuietLibraries() { av_log_set_level(AV_LOG_QUIET); }

int MatrixFor(int tagged, int height) {
  // RGB is no YUV matrix, so that tag is treated like a missing one: 1080 lines then give BT.709
  // and 576 give SMPTE 170M.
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
  // swscale takes all these values in one call, so the ones to be kept have to be read first.
  sws_getColorspaceDetails(convert, &from_table, &current_from_full, &to_table, &current_to_full,
                           &brightness, &contrast, &saturation);
  // A negative range means the context's own is kept; 0 is limited and 1 full.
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
  // Only the YUV source side is set from the frame; the -1 leaves the RGB side's range alone.
  SetMatrixAndRanges(convert, sws_getCoefficients(MatrixFor(frame->colorspace, height)), from_full,
                     -1);
}

void SetRgbToYuv(SwsContext* convert, int matrix, bool full_range) {
  // Here the source is RGB and keeps its range, while the YUV result gets the one asked for.
  SetMatrixAndRanges(convert, sws_getCoefficients(matrix), -1, full_range ? 1 : 0);
}

}  // namespace clip_detail
}  // namespace imageio
