// Time on a frame grid: frame f of a rate renders at effect time f x frame_step in units of
// 1 / time_scale seconds, as the renderer's --fps gives it.
#pragma once

#include <cstdint>
#include <optional>

namespace spumora::bridge {

struct FrameRate {
  uint32_t time_scale = 25;
  int32_t frame_step = 1;
};

// A host's frames per second as a rate: the NTSC rates (23.976..., 29.97..., 59.94... and their
// doubles) as n x 1000 / 1001, whole numbers as themselves, anything else to a thousandth of a
// frame per second. Nothing for a rate that is not above zero or too large to be a video rate.
std::optional<FrameRate> RateOfFramesPerSecond(double fps);

// The effect time of frame `frame`, when it fits the effect's 32-bit times.
std::optional<int32_t> EffectTimeOf(int64_t frame, const FrameRate& rate);

}  // namespace spumora::bridge
