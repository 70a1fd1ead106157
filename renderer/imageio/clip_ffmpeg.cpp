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

void QuietLibraries() { av_log_set_level(AV_LOG_QUIET); }

int MatrixFor(int tagged, int height) {
  if (tagged != AVCOL_SPC_UNSPECIFIED && tagged != AVCOL_SPC_RESERVED && tagged != AVCOL_SPC_RGB)
    return tagged;
  return height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

void SetYuvToRgb(SwsContext* convert, const AVFrame* frame, int height) {
  int* from_table = nullptr;
  int* to_table = nullptr;
  int from_full = 0;
  int to_full = 0;
  int brightness = 0;
  int contrast = 0;
  int saturation = 0;
  sws_getColorspaceDetails(convert, &from_table, &from_full, &to_table, &to_full, &brightness,
                           &contrast, &saturation);
  const int* matrix = sws_getCoefficients(MatrixFor(frame->colorspace, height));
  if (frame->color_range != AVCOL_RANGE_UNSPECIFIED)
    from_full = frame->color_range == AVCOL_RANGE_JPEG;
  sws_setColorspaceDetails(convert, matrix, from_full, matrix, to_full, brightness, contrast,
                           saturation);
}

void SetRgbToYuv(SwsContext* convert, int matrix, bool full_range) {
  int* from_table = nullptr;
  int* to_table = nullptr;
  int from_full = 0;
  int to_full = 0;
  int brightness = 0;
  int contrast = 0;
  int saturation = 0;
  sws_getColorspaceDetails(convert, &from_table, &from_full, &to_table, &to_full, &brightness,
                           &contrast, &saturation);
  const int* coefficients = sws_getCoefficients(matrix);
  sws_setColorspaceDetails(convert, coefficients, from_full, coefficients, full_range ? 1 : 0,
                           brightness, contrast, saturation);
}

}  // namespace clip_detail
}  // namespace imageio
