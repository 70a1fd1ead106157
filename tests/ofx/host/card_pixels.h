// The renderer's built-in test card, and its worlds, as a host's packed RGBA pixels, so the
// bundle's frames and spumora-render's --card frames start from the same layer and compare in the
// same form.
#pragma once

#include "bridge/pixel_rows.h"
#include "imageio/test_card.h"
#include "minihost/host.h"
#include "minihost/world.h"
#include "ofx_test_host.h"

namespace ofx_test {

inline minihost::Depth DepthOf(Sample sample) {
  return sample == Sample::kU8    ? minihost::Depth::k8
         : sample == Sample::kU16 ? minihost::Depth::k16
                                  : minihost::Depth::k32;
}

inline spumora::bridge::SampleType SampleTypeOf(Sample sample) {
  switch (sample) {
    case Sample::kU16:
      return spumora::bridge::SampleType::kU16;
    case Sample::kF32:
      return spumora::bridge::SampleType::kF32;
    case Sample::kF16:
      return spumora::bridge::SampleType::kF16;
    case Sample::kU8:
      break;
  }
  return spumora::bridge::SampleType::kU8;
}

inline Pixels PixelsOf(const minihost::World& world, Sample sample) {
  Pixels pixels;
  pixels.width = world.width();
  pixels.height = world.height();
  pixels.sample = sample;
  pixels.bytes.resize(size_t(pixels.width) * size_t(pixels.height) * 4 * SampleBytes(sample));
  spumora::bridge::PixelView view;
  view.top_row = pixels.bytes.data();
  view.row_bytes = ptrdiff_t(size_t(pixels.width) * 4 * SampleBytes(sample));
  view.width = pixels.width;
  view.height = pixels.height;
  view.sample = SampleTypeOf(sample);
  spumora::bridge::CopyFromWorld(world, 0, 0, view);
  return pixels;
}

// The card at `factor` times less resolution, box-averaged as the renderer's --resolution does.
inline Pixels CardPixels(int width, int height, Sample sample, int factor = 1) {
  minihost::World card = imageio::MakeTestCard(width, height, DepthOf(sample));
  if (factor > 1) card = minihost::Downsample(card, factor, factor);
  return PixelsOf(card, sample);
}

}  // namespace ofx_test
