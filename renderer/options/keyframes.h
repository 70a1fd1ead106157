// A control's value on the command line: one value for every frame, or keyframes
// `FRAME:VALUE,FRAME:VALUE,...` with values between keys interpolated and held outside them.
// Pop-up controls take their entries' names or numbers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace render_options {

struct Keyframe {
  int32_t frame = 0;
  double value = 0.0;
};

// Keys sorted by frame; a lone VALUE is one key, which holds everywhere. For a pop-up, `choices`
// lists its entries in order and a value is an entry's name (case, spaces, '-' and '_' ignored)
// or its number from 1. Throws OptionError naming `option`.
std::vector<Keyframe> ParseKeyframes(std::string_view option, std::string_view text,
                                     std::span<const std::string> choices = {});

enum class Interpolation { kLinear, kHold };

// The value at `frame`: the first key's before it, the last key's after it, and between two keys
// a straight line (kLinear) or the earlier key's value (kHold, as pop-ups change).
double ValueAtFrame(std::span<const Keyframe> keys, double frame, Interpolation interpolation);

// Throws OptionError when a key lies outside minimum..maximum, naming the option and the range.
void CheckKeyframesInRange(std::string_view option, std::span<const Keyframe> keys, double minimum,
                           double maximum);

}  // namespace render_options
