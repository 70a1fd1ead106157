/*
 * Turns an OBS video frame into tightly packed 8-bit RGBA rows. ConvertFrame refuses formats that
 * ConvertsOnTheCpu does not list and frames with a plane missing, then takes the colour matrix and
 * ranges once and sends each row through ConvertRow, which picks the layout by format. The three
 * switches have to agree: a format that is listed but has no case in ConvertRow would leave its
 * pixels unconverted, and one without a plane count would have only its first plane checked.
 */
#include "obs/async_frames.h"

#include <obs.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace spumora::obs {
namespace {

// One frame's YUV to RGB, with the sample scale (8-bit samples over 255).
struct YuvToRgb {
  explicit YuvToRgb(const obs_source_frame& frame) {
    std::memcpy(matrix, frame.color_matrix, sizeof matrix);
    for (int c = 0; c < 3; ++c) {
      low[c] = frame.color_range_min[c];
      high[c] = frame.color_range_max[c];
    }
  }

  // Samples are held to the frame's range before the matrix is applied: with low[0] at 16/255, a
  // `y` of 10 counts as 16. The result is clamped again so that the cast to a byte cannot wrap,
  // and 0.5 becomes 127.5 and rounds to 128.
  void operator()(uint8_t y, uint8_t u, uint8_t v, uint8_t* out, uint8_t alpha = 255) const {
    const float yuv[3] = {std::clamp(float(y) / 255.0f, low[0], high[0]),
                          std::clamp(float(u) / 255.0f, low[1], high[1]),
                          std::clamp(float(v) / 255.0f, low[2], high[2])};
    for (int c = 0; c < 3; ++c) {
      const float* row = &matrix[c * 4];
      const float value = row[0] * yuv[0] + row[1] * yuv[1] + row[2] * yuv[2] + row[3];
      out[c] = uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    }
    out[3] = alpha;
  }

  float matrix[16];
  float low[3];
  float high[3];
};

// `row` counts the plane's own rows, so callers halve it themselves for chroma stored at half
// height.
const uint8_t* Plane(const obs_source_frame& frame, int plane, uint32_t row) {
  return frame.data[plane] + size_t(row) * frame.linesize[plane];
}

void ConvertRow(const obs_source_frame& frame, const YuvToRgb& yuv, uint32_t row, uint8_t* out) {
  const uint8_t* packed = Plane(frame, 0, row);
  for (uint32_t x = 0; x < frame.width; ++x, out += 4) {
    switch (frame.format) {
      case VIDEO_FORMAT_RGBA:
        std::memcpy(out, packed + x * 4, 4);
        break;
      case VIDEO_FORMAT_BGRA:
      case VIDEO_FORMAT_BGRX:
        out[0] = packed[x * 4 + 2];
        out[1] = packed[x * 4 + 1];
        out[2] = packed[x * 4];
        out[3] = frame.format == VIDEO_FORMAT_BGRA ? packed[x * 4 + 3] : 255;
        break;
      case VIDEO_FORMAT_I420:
      case VIDEO_FORMAT_I40A:
      case VIDEO_FORMAT_I422:
      case VIDEO_FORMAT_I42A:
      case VIDEO_FORMAT_I444:
      case VIDEO_FORMAT_YUVA: {
        // Three planes, chroma halved across (4:2:x) and down (4:2:0), and alpha in a fourth.
        const bool half_across =
            frame.format != VIDEO_FORMAT_I444 && frame.format != VIDEO_FORMAT_YUVA;
        const bool half_down =
            frame.format == VIDEO_FORMAT_I420 || frame.format == VIDEO_FORMAT_I40A;
        // In I420, the pixel at x 5 in row 3 takes its chroma from column 2 of row 1; in I422,
        // from column 2 of row 3.
        const uint32_t cx = half_across ? x / 2 : x;
        const uint32_t cy = half_down ? row / 2 : row;
        const bool alpha = frame.format == VIDEO_FORMAT_I40A || frame.format == VIDEO_FORMAT_I42A ||
                           frame.format == VIDEO_FORMAT_YUVA;
        yuv(packed[x], Plane(frame, 1, cy)[cx], Plane(frame, 2, cy)[cx], out,
            alpha ? Plane(frame, 3, row)[x] : 255);
        break;
      }
      case VIDEO_FORMAT_NV12: {
        const uint8_t* chroma = Plane(frame, 1, row / 2) + (x / 2) * 2;
        yuv(packed[x], chroma[0], chroma[1], out);
        break;
      }
      case VIDEO_FORMAT_YUY2: {
        // Two pixels share four bytes, Y U Y V: x 5 starts from byte 8, with its luma at byte 10
        // and its chroma at 9 and 11.
        const uint8_t* pair = packed + (x / 2) * 4;
        yuv(pair[(x % 2) * 2], pair[1], pair[3], out);
        break;
      }
      case VIDEO_FORMAT_UYVY: {
        const uint8_t* pair = packed + (x / 2) * 4;
        yuv(pair[1 + (x % 2) * 2], pair[0], pair[2], out);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

bool ConvertsOnTheCpu(const obs_source_frame& frame) {
  switch (frame.format) {
    case VIDEO_FORMAT_RGBA:
    case VIDEO_FORMAT_BGRA:
    case VIDEO_FORMAT_BGRX:
    case VIDEO_FORMAT_I420:
    case VIDEO_FORMAT_I40A:
    case VIDEO_FORMAT_I422:
    case VIDEO_FORMAT_I42A:
    case VIDEO_FORMAT_I444:
    case VIDEO_FORMAT_YUVA:
    case VIDEO_FORMAT_NV12:
    case VIDEO_FORMAT_YUY2:
    case VIDEO_FORMAT_UYVY:
      return true;
    default:
      return false;
  }
}

// On false `rgba` is left as it was; on true it holds exactly width x height x 4 bytes, without
// row padding.
bool ConvertFrame(const obs_source_frame& frame, std::vector<uint8_t>& rgba) {
  if (!ConvertsOnTheCpu(frame) || frame.width == 0 || frame.height == 0 || !frame.data[0])
    return false;
  int planes = 1;
  switch (frame.format) {
    case VIDEO_FORMAT_NV12:
      planes = 2;
      break;
    case VIDEO_FORMAT_I420:
    case VIDEO_FORMAT_I422:
    case VIDEO_FORMAT_I444:
      planes = 3;
      break;
    case VIDEO_FORMAT_I40A:
    case VIDEO_FORMAT_I42A:
    case VIDEO_FORMAT_YUVA:
      planes = 4;
      break;
    default:
      break;
  }
  for (int plane = 0; plane < planes; ++plane)
    if (!frame.data[plane]) return false;
  const YuvToRgb yuv(frame);
  rgba.resize(size_t(frame.width) * frame.height * 4);
  for (uint32_t y = 0; y < frame.height; ++y) {
    // Only the source row is mirrored: in a flipped frame of height 4, output row 0 reads row 3.
    // ConvertRow derives the chroma row from it, so colour stays with its luma.
    const uint32_t row = frame.flip ? frame.height - 1 - y : y;
    ConvertRow(frame, yuv, row, &rgba[size_t(y) * frame.width * 4]);
  }
  return true;
}

}  // namespace spumora::obs
