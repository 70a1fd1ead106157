// File names with a frame number in them: `####` (one # per digit, zero-padded) or the printf
// look-alikes `%d` and `%04d`. The pattern is read here and never handed to a printf-style
// function; `%%` is a literal percent and every other `%` directive is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace render_options {

struct FramePattern {
  std::string before;  // literal text, `%%` already turned into `%`
  std::string after;
  int digits = 0;  // 0 when the pattern has no frame field

  bool has_frame_field() const { return digits > 0; }
};

// Throws OptionError (naming `option`) for a second frame field or a `%` directive other than
// %d, %0Nd and %%.
FramePattern ParseFramePattern(std::string_view text, std::string_view option = "--output");

// The frame zero-padded to the field's digits; more digits print in full. A negative frame
// takes a '-' before its padded digits: frame -5 in `####` is "-0005".
std::string FormatFramePath(const FramePattern& pattern, int32_t frame);

}  // namespace render_options
