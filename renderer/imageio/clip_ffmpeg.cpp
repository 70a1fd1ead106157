/*
 * Helpers over FFmpeg for clips: error texts, log silencing and the colour set-up of a swscale
 * context. SetYuvToRgb and SetRgbToYuv both go through SetMatrixAndRanges, each setting the range
 * of the YUV side and keeping the context's own for RGB.
 */
#include "renderer/imageio/clip_ffmpeg.h"

#include "renderer/imageio/clip_io.h"

namespace imageio {

bool ClipsAvailable() { return true; }

std::string ClipsUnavailableText() { return {}; }

namespace clip_detail {

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// The log level is global, so this silences FFmpeg for the whole process.
void QuietLibraries() { av_log_set_level(AV_LOG_QUIET); }

int MatrixFor(int tagged, int height) {
  // An RGB tag names no YUV matrix, so it counts as untagged. The height then decides: 1080 lines
  // give BT.709, 576 give SMPTE 170M.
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
  sws_getColorspaceDetails(convert, &from_table, &current_from_full, &to_table, &current_to_full,
                           &brightness, &contrast, &saturation);
  // A negative range means keep what the context has, which is why its settings are read first.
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
  SetMatrixAndRanges(convert, sws_getCoefficients(MatrixFor(frame->colorspace, height)), from_full,
                     -1);
}

void SetRgbToYuv(SwsContext* convert, int matrix, bool full_range) {
  SetMatrixAndRanges(convert, sws_getCoefficients(matrix), -1, full_range ? 1 : 0);
}

}  // namespace clip_detail
}  // namespace imageio
