/*
 * Builds 6x4 frames in memory and checks the RGBA that ConvertFrame makes of them. Yuv supplies
 * the samples, Lay arranges them in the planes of one format, and Prepare points the OBS frame at
 * those planes, so a Planes has to live until its conversion is done. The YUV layouts are compared
 * with the result for planar 4:4:4 with alpha, and the packed RGB ones with their own source
 * bytes.
 */
#include "obs/async_frames.h"

#include <gtest/gtest.h>
#include <obs.h>

#include <array>
#include <vector>

namespace spumora::obs {
namespace {

// Both sizes must stay even: Lay halves them for shared chroma and reads pixel x + 1 in the packed
// YUV layouts.
constexpr uint32_t kWidth = 6;
constexpr uint32_t kHeight = 4;

// A 4:4:4 picture of distinct samples per pixel, in the planes of any of the YUV layouts, with
// chroma taken from each 2x2 (4:2:0) or 2x1 (4:2:2) block's top-left pixel where it is shared.
struct Yuv {
  std::array<uint8_t, kWidth * kHeight> y{}, u{}, v{}, a{};
  Yuv() {
    // With 24 pixels i stops at 23, so luma climbs from 20 to 227 and alpha falls from 255 to 25
    // without wrapping. A larger picture would overflow uint8_t and repeat samples.
    for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
      y[i] = uint8_t(20 + i * 9);
      u[i] = uint8_t(60 + (i * 37) % 130);
      v[i] = uint8_t(200 - (i * 23) % 140);
      a[i] = uint8_t(255 - i * 10);
    }
  }
  uint8_t At(const std::array<uint8_t, kWidth * kHeight>& p, uint32_t x, uint32_t row) const {
    return p[row * kWidth + x];
  }
};

// The frame holds raw pointers into the buffers of data. Moving a Planes keeps them valid, since
// the vectors hand over their storage, but a copy's frame would still point into the original.
struct Planes {
  std::vector<std::vector<uint8_t>> data;
  obs_source_frame frame{};
};

void Prepare(Planes& planes, video_format format) {
  planes.frame.format = format;
  planes.frame.width = kWidth;
  planes.frame.height = kHeight;
  float min[3], max[3];
  // Each YUV layout gets the same BT.709 matrix and limited range, so a difference between two
  // results can only come from how the samples were read.
  video_format_get_parameters(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, planes.frame.color_matrix, min,
                              max);
  for (int c = 0; c < 3; ++c) {
    planes.frame.color_range_min[c] = min[c];
    planes.frame.color_range_max[c] = max[c];
  }
  for (size_t i = 0; i < planes.data.size(); ++i) {
    planes.frame.data[i] = planes.data[i].data();
    // Relies on each buffer being kHeight rows tall, even where chroma fills only the upper half:
    // 24 bytes give a stride of 6, the 48 packed bytes a stride of 12.
    planes.frame.linesize[i] = uint32_t(planes.data[i].size() / kHeight);
  }
}

// The picture in `format`; chroma halved across and down as the format has it.
Planes Lay(const Yuv& s, video_format format) {
  Planes p;
  const bool half_across = format != VIDEO_FORMAT_I444 && format != VIDEO_FORMAT_YUVA;
  const bool half_down =
      format == VIDEO_FORMAT_I420 || format == VIDEO_FORMAT_I40A || format == VIDEO_FORMAT_NV12;
  // Takes full-picture coordinates and clears their lowest bit where chroma is shared: pixel (3,
  // 1) reads (2, 0) in 4:2:0, (2, 1) in 4:2:2 and itself in 4:4:4.
  const auto chroma = [&](const auto& plane, uint32_t x, uint32_t row) {
    return s.At(plane, half_across ? x & ~1u : x, half_down ? row & ~1u : row);
  };
  const size_t full = kWidth * kHeight;
  if (format == VIDEO_FORMAT_YUY2 || format == VIDEO_FORMAT_UYVY) {
    p.data.assign(1, std::vector<uint8_t>(full * 2));
    for (uint32_t row = 0; row < kHeight; ++row) {
      for (uint32_t x = 0; x < kWidth; x += 2) {
        // Four bytes carry two pixels with one chroma pair, so x = 2 in row 1 starts at 12 + 4 =
        // 16.
        uint8_t* q = &p.data[0][row * kWidth * 2 + x * 2];
        const uint8_t y0 = s.At(s.y, x, row), y1 = s.At(s.y, x + 1, row);
        const uint8_t u = chroma(s.u, x, row), v = chroma(s.v, x, row);
        if (format == VIDEO_FORMAT_YUY2) {
          q[0] = y0, q[1] = u, q[2] = y1, q[3] = v;
        } else {
          q[0] = u, q[1] = y0, q[2] = v, q[3] = y1;
        }
      }
    }
  } else if (format == VIDEO_FORMAT_NV12) {
    // Both planes kHeight rows tall here (linesize is what the rows are read by).
    p.data = {std::vector<uint8_t>(s.y.begin(), s.y.end()), std::vector<uint8_t>(full)};
    for (uint32_t row = 0; row < kHeight / 2; ++row)
      for (uint32_t x = 0; x < kWidth / 2; ++x) {
        // U and V alternate, so x * 2 serves both as the byte offset in the row and as the picture
        // column the pair is taken from.
        p.data[1][row * kWidth + x * 2] = chroma(s.u, x * 2, row * 2);
        p.data[1][row * kWidth + x * 2 + 1] = chroma(s.v, x * 2, row * 2);
      }
  } else {
    p.data = {std::vector<uint8_t>(s.y.begin(), s.y.end()), std::vector<uint8_t>(full),
              std::vector<uint8_t>(full), std::vector<uint8_t>(s.a.begin(), s.a.end())};
    const uint32_t cw = half_across ? kWidth / 2 : kWidth;
    for (uint32_t row = 0; row < (half_down ? kHeight / 2 : kHeight); ++row)
      for (uint32_t x = 0; x < cw; ++x) {
        // Chroma rows are laid kWidth apart, as linesize says.
        p.data[1][row * kWidth + x] =
            chroma(s.u, half_across ? x * 2 : x, half_down ? row * 2 : row);
        p.data[2][row * kWidth + x] =
            chroma(s.v, half_across ? x * 2 : x, half_down ? row * 2 : row);
      }
    const bool alpha =
        format == VIDEO_FORMAT_I40A || format == VIDEO_FORMAT_I42A || format == VIDEO_FORMAT_YUVA;
    // The alpha plane has to go before Prepare runs, so that frame.data[3] stays null for formats
    // without alpha.
    if (!alpha) p.data.pop_back();
  }
  Prepare(p, format);
  return p;
}

// The same picture converts to the same pixels in every layout that holds its chroma.
TEST(AsyncFrames, EveryYuvLayoutGivesThePixelsOfItsSamples) {
  Yuv s;
  // Chroma shared per 2x2 block: what 4:2:0 holds, so that every layout below carries it whole.
  for (uint32_t row = 0; row < kHeight; ++row)
    for (uint32_t x = 0; x < kWidth; ++x) {
      // Safe to do in place: the top-left pixel of a block is copied onto itself and so still
      // holds its value when the other three read it.
      s.u[row * kWidth + x] = s.At(s.u, x & ~1u, row & ~1u);
      s.v[row * kWidth + x] = s.At(s.v, x & ~1u, row & ~1u);
    }
  std::vector<uint8_t> reference;
  // The reference layout shares no chroma and carries alpha, so it holds each sample at its own
  // pixel.
  Planes full = Lay(s, VIDEO_FORMAT_YUVA);
  ASSERT_TRUE(ConvertFrame(full.frame, reference));
  for (size_t i = 0; i < reference.size(); i += 4) EXPECT_EQ(reference[i + 3], s.a[i / 4]);
  for (const video_format format :
       {VIDEO_FORMAT_I420, VIDEO_FORMAT_I40A, VIDEO_FORMAT_I422, VIDEO_FORMAT_I42A,
        VIDEO_FORMAT_I444, VIDEO_FORMAT_NV12, VIDEO_FORMAT_YUY2, VIDEO_FORMAT_UYVY}) {
    Planes laid = Lay(s, format);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ConvertFrame(laid.frame, rgba)) << get_video_format_name(format);
    // Layouts without an alpha plane must come out opaque, whatever s.a holds.
    const bool alpha = format == VIDEO_FORMAT_I40A || format == VIDEO_FORMAT_I42A;
    for (size_t i = 0; i < rgba.size(); i += 4) {
      for (size_t c = 0; c < 3; ++c)
        ASSERT_EQ(rgba[i + c], reference[i + c]) << get_video_format_name(format) << " " << i / 4;
      ASSERT_EQ(rgba[i + 3], alpha ? s.a[i / 4] : 255) << get_video_format_name(format);
    }
  }
}

// Limited-range grey is grey, its black black and its white white.
TEST(AsyncFrames, LimitedRangeGreysSpanTheFullRange) {
  // Luma 0 and 255 lie outside the nominal 16 to 235. Scaled by 255 / 219 they would land near -19
  // and 278, so these two cases expect clamping, not wrapping. Chroma of 128 is neutral.
  const struct {
    uint8_t y;
    uint8_t rgb;
  } kCases[] = {{16, 0}, {235, 255}, {0, 0}, {255, 255}};
  for (const auto& c : kCases) {
    Yuv s;
    s.y.fill(c.y);
    s.u.fill(128);
    s.v.fill(128);
    Planes p = Lay(s, VIDEO_FORMAT_I444);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ConvertFrame(p.frame, rgba));
    for (size_t channel = 0; channel < 3; ++channel)
      EXPECT_NEAR(rgba[channel], c.rgb, 1) << int(c.y);
  }
}

TEST(AsyncFrames, PackedRgbFramesAreReorderedAndFlipped) {
  std::vector<uint8_t> pixels(kWidth * kHeight * 4);
  // The 96 bytes all differ even though i * 7 wraps at 256, because 7 is odd; a channel or row
  // read from the wrong place therefore shows.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
  obs_source_frame frame{};
  frame.width = kWidth;
  frame.height = kHeight;
  frame.data[0] = pixels.data();
  frame.linesize[0] = kWidth * 4;
  std::vector<uint8_t> rgba;
  frame.format = VIDEO_FORMAT_RGBA;
  ASSERT_TRUE(ConvertFrame(frame, rgba));
  EXPECT_EQ(rgba, pixels);
  frame.format = VIDEO_FORMAT_BGRX;
  ASSERT_TRUE(ConvertFrame(frame, rgba));
  EXPECT_EQ(rgba[0], pixels[2]);
  EXPECT_EQ(rgba[2], pixels[0]);
  // The fourth source byte is 21 here, so 255 shows that the X byte is ignored.
  EXPECT_EQ(rgba[3], 255);
  frame.format = VIDEO_FORMAT_BGRA;
  frame.flip = true;  // the last row is the top one
  ASSERT_TRUE(ConvertFrame(frame, rgba));
  const size_t last_row = (kHeight - 1) * kWidth * 4;
  EXPECT_EQ(rgba[0], pixels[last_row + 2]);
  EXPECT_EQ(rgba[3], pixels[last_row + 3]);
}

TEST(AsyncFrames, FormatsItCannotReadAndMissingPlanesAreLeftToTheGpu) {
  std::vector<uint8_t> plane(kWidth * kHeight * 4, 0);
  obs_source_frame frame{};
  frame.width = kWidth;
  frame.height = kHeight;
  frame.data[0] = plane.data();
  frame.linesize[0] = kWidth;
  // Recognisable contents, compared again at the end: a refused frame must leave the caller's
  // buffer as it was.
  std::vector<uint8_t> rgba = {1, 2, 3};
  for (const video_format format : {VIDEO_FORMAT_P010, VIDEO_FORMAT_I010, VIDEO_FORMAT_Y800,
                                    VIDEO_FORMAT_I420, VIDEO_FORMAT_NV12}) {
    frame.format = format;  // the planar ones here lack their chroma planes
    EXPECT_FALSE(ConvertFrame(frame, rgba)) << get_video_format_name(format);
  }
  EXPECT_EQ(rgba, (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace spumora::obs
