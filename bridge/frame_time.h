// Time on a frame grid: frame f of a rate renders at effect time f x frame_step in units of
// 1 / time_scale seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace spumora::bridge {

struct FrameRate {
  uint32_t time_scale = 25;
  int32_t frame_step = 1;
};

// A text that names no frame rate: the text and what is wrong with it, with what is accepted, for
// each front end to report under the name of its own setting.
struct FrameRateError : std::runtime_error {
  FrameRateError(std::string_view value, std::string_view problem);
  std::string value;
  std::string problem;
};

// A rate as a user writes it: a whole number (`25`), a fraction (`30000/1001`, reduced: 50/2 is
// 25/1), or the NTSC names `23.976`, `29.97` and `59.94` for their exact rationals. Decimals other
// than the NTSC names are refused unless they are whole numbers ("25.0"), since any other decimal
// only approximates a real rate. Raises FrameRateError.
FrameRate ParseFrameRate(std::string_view text);

// A host's frames per second as a rate: the NTSC rates (23.976..., 29.97..., 59.94... and their
// doubles) as n x 1000 / 1001, whole numbers as themselves, anything else to a thousandth of a
// frame per second. Nothing for a rate that is not above zero or too large to be a video rate.
std::optional<FrameRate> RateOfFramesPerSecond(double fps);

// The effect time of frame `frame`, when it fits the effect's 32-bit times.
std::optional<int32_t> EffectTimeOf(int64_t frame, const FrameRate& rate);

}  // namespace spumora::bridge
