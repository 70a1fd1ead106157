// The frames to render, as --frames gives them: `12`, `0-47`, `0-100x5` or `0-100:5` (every fifth),
// `1,5,9`, and mixtures joined by commas; negative frames too (`-8--5`).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace render_options {

// The most frames one list may name, so that a slip of the keyboard cannot ask for billions.
inline constexpr int64_t kMaxFrameCount = 1000000;

// Frames in the order given; a frame named twice is rendered once, where it first appears.
// Throws OptionError for malformed items, reversed ranges, steps below 1 and overlong lists.
std::vector<int32_t> ParseFrameList(std::string_view text);

}  // namespace render_options
