// Pixels in a front end's layout, copied into and out of the stand-in host's worlds. A view is
// addressed from its top row down by a signed row stride, so bottom-up images (OpenFX's) and
// windows into a larger image are views like any other. Samples are RGBA (or RGB, or alpha
// alone, on the way in) of 8 bits, 16 bits with 65535 as full, float, or half float (in float
// worlds); the worlds are ARGB with 255, 32768 and 1.0 as full. Integer samples are rescaled
// rounding halves up, as the renderer's image files are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "minihost/world.h"

namespace spumora::bridge {

enum class SampleType { kU8, kU16, kF32, kF16 };
enum class Channels { kRgba, kRgb, kAlpha };

struct PixelView {
  void* top_row = nullptr;  // the first pixel of the top row
  ptrdiff_t row_bytes = 0;  // from one row to the row below it; negative for bottom-up storage
  int32_t width = 0;
  int32_t height = 0;
  SampleType sample = SampleType::kU8;
  Channels channels = Channels::kRgba;
  // RGBA colour premultiplied by alpha (the worlds' is straight): made straight on the way in,
  // premultiplied on the way out. See PremultipliedSample and StraightSample for the rounding.
  bool premultiplied = false;
};

size_t BytesPerSample(SampleType sample);
size_t BytesPerPixel(const PixelView& view);
// The world depth whose pixels a view's samples become.
minihost::Depth DepthOf(SampleType sample);

// A 16-bit sample (65535 full) as a 16-bit world channel (32768 full), and back.
uint16_t WorldFrom16(uint16_t sample);
uint16_t SixteenFromWorld(uint16_t channel);
// IEEE half floats: every half exactly as a float, and a float to the nearest half (ties to even,
// beyond the largest half infinity, NaN kept NaN).
float HalfToFloat(uint16_t half);
uint16_t FloatToHalf(float value);

// Premultiplying and its inverse on integer samples of `full` (255 or 65535), rounding halves
// up: round(colour x alpha / full), and round(colour x full / alpha) at most full, 0 where alpha
// is 0 (transparent black). Float and half samples are multiplied and divided in float, with 0
// where alpha is not above 0.
uint16_t PremultipliedSample(uint16_t colour, uint16_t alpha, uint16_t full);
uint16_t StraightSample(uint16_t colour, uint16_t alpha, uint16_t full);

// Whether the stand-in host can sample the view's pixels where they lie (ShowingWorld) instead of
// a copy: RGBA of straight colour in 8-bit or float samples, which are the world's channels in
// another order, with rows at most 2^31 - 1 bytes apart that do not overlap.
bool WorldCanShow(const PixelView& view);
// A world showing the view's pixels in place (minihost::World::ShowingRgba), for the effect's
// layer: the same pixels to the effect as CopyIntoWorld's world, with nothing copied. The view's
// pixels must outlive the world and stay as they are while it is read. Only where WorldCanShow;
// raises std::invalid_argument otherwise.
minihost::World ShowingWorld(const PixelView& view);

// `world` must have the view's size and DepthOf(view.sample); raises std::invalid_argument
// otherwise. RGB becomes opaque, alpha alone a white matte (premultiplied: every colour = alpha).
void CopyIntoWorld(const PixelView& source, minihost::World& world);
// The view's rows as the world's rows from `top` on (the view has the world's width and depth and
// fits below `top`; raises std::invalid_argument otherwise), for copies split into row bands.
// The world's pixels are not marked changed: the caller does it once every band is in.
void CopyRowsIntoWorld(const PixelView& rows, minihost::World& world, int32_t top);
// The target's size of the world's pixels from (left, top) on. `target` must be RGBA at the
// world's depth and lie inside the world; raises std::invalid_argument otherwise.
void CopyFromWorld(const minihost::World& world, int32_t left, int32_t top,
                   const PixelView& target);

}  // namespace spumora::bridge
