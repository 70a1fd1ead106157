// The renderer's built-in test card, and its worlds, as a host's packed RGBA pixels, so the
// bundle's frames and spumora-render's --card frames start from the same layer and compare in the
// same form.
#pragma once

#include "bridge/pixel_rows.h"
#include "minihost/host.h"
#include "minihost/world.h"
#include "ofx_test_host.h"
#include "renderer/imageio/test_card.h"

namespace ofx_test {

inline minihost::Depth DepthOf(Sample sample) {
  return sample == Sample::kU8    ? minihost::Depth::k8
         : sample == Sample::kU16 ? minihost::Depth::k16
                                  : minihost::Depth::k32;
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
  view.sample = sample == Sample::kU8    ? spumora::bridge::SampleType::kU8
                : sample == Sample::kU16 ? spumora::bridge::SampleType::kU16
                                         : spumora::bridge::SampleType::kF32;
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
