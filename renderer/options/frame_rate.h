// The frame rate as --fps gives it: `25`, `30000/1001`, or the NTSC names `23.976`, `29.97` and
// `59.94` for their exact rationals. Frame f renders at time f x frame_step in units of
// 1 / time_scale seconds.
#pragma once

#include <cstdint>
#include <string_view>

namespace render_options {

struct FrameRate {
  uint32_t time_scale = 25;
  int32_t frame_step = 1;
};

// Fractions are reduced (50/2 is 25/1). Decimals other than the NTSC names are refused unless
// they are whole numbers ("25.0"), since any other decimal only approximates a real rate.
FrameRate ParseFrameRate(std::string_view text);

}  // namespace render_options
