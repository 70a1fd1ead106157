// Shared by the adapter's tests: frames in frei0r's layout with something for the lens, the
// sampling and the straight alpha to show, and the same frame rendered straight through the
// stand-in host, as spumora-render renders it.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/pixel_rows.h"
#include "frei0r/filter_instance.h"
#include "minihost/host.h"

namespace frei0r_test {

// Packed RGBA pixels, one uint32_t each, as frei0r passes them.
using Frame = std::vector<uint32_t>;

// Ramps in red and green, a checker in blue, and alpha falling from 255 to 0 along a band, so
// that straight alpha in and out shows; `seed` shifts the pattern.
inline Frame PatternFrame(uint32_t width, uint32_t height, uint32_t seed = 0) {
  Frame frame(size_t(width) * height);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(frame.data());
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x, bytes += 4) {
      bytes[0] = uint8_t((x * 255) / (width > 1 ? width - 1 : 1) + seed);
      bytes[1] = uint8_t((y * 255) / (height > 1 ? height - 1 : 1));
      bytes[2] = ((x / 8 + y / 8 + seed) % 2) ? 220 : 30;
      bytes[3] = uint8_t(y < height / 2 ? 255 : 255 - (x * 255) / (width > 1 ? width - 1 : 1));
    }
  }
  return frame;
}

struct Controls {
  double amount = 150, speed = 1, amplitude = 10, frequency = 1, size = 4;
  int reflection = 1, shading = 4;
};

// The frame rendered by an effect instance of its own through the stand-in host.
inline Frame ReferenceFrame(const Frame& input, uint32_t width, uint32_t height,
                            const minihost::RenderSettings& settings, const Controls& c = {}) {
  minihost::Host host(spumora::frei0r::LinkedEffect());
  minihost::Instance instance(host);
  const double values[] = {
      c.amount, c.speed, c.amplitude, c.frequency, c.size, double(c.reflection), double(c.shading)};
  for (int32_t index = 1; index <= 7; ++index)
    instance.SetParam(index, minihost::ParamValue::Constant(values[index - 1]));
  minihost::World layer(minihost::Depth::k8, int32_t(width), int32_t(height));
  const auto packed = [&](const uint32_t* pixels) {
    return spumora::bridge::PixelView{const_cast<uint32_t*>(pixels), ptrdiff_t(width) * 4,
                                      int32_t(width), int32_t(height)};
  };
  spumora::bridge::CopyIntoWorld(packed(input.data()), layer);
  minihost::RenderOutput out;
  instance.Render(layer, settings, out);
  Frame frame(input.size());
  if (out.result == PF_Err_NONE)
    spumora::bridge::CopyFromWorld(out.world, 0, 0, packed(frame.data()));
  return frame;
}

inline minihost::RenderSettings SettingsAt(int32_t current_time, uint32_t time_scale = 25,
                                           int32_t frame_step = 1) {
  minihost::RenderSettings settings;
  settings.current_time = current_time;
  settings.time_scale = time_scale;
  settings.time_step = settings.local_time_step = frame_step;
  return settings;
}

}  // namespace frei0r_test
