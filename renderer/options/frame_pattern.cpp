/*
 * Splits a file name pattern into the text before and after one frame field, then builds a frame's
 * path from those parts. PatternReader scans left to right with position_ at the next unread
 * character, and each branch of Read moves it forward. Setting the field's digits also switches
 * later literal text from before to after.
 */
#include "renderer/options/frame_pattern.h"

#include <cstdlib>

#include "renderer/options/option_error.h"

namespace render_options {
namespace {

constexpr int kMostDigits = 10;  // an int32_t has no more

class PatternReader {
 public:
  PatternReader(std::string_view text, std::string_view option) : text_(text), option_(option) {}

  FramePattern Read() {
    while (position_ < text_.size()) {
      const char c = text_[position_];
      if (c == '#') {
        ReadHashes();
      } else if (c == '%') {
        ReadDirective();
      } else {
        Literal() += c;
        ++position_;
      }
    }
    return pattern_;
  }

 private:
  std::string& Literal() { return pattern_.has_frame_field() ? pattern_.after : pattern_.before; }

  // Callers pass at least 1, as 0 digits would mean no field and leave later text going to before.
  void SetField(int digits) {
    if (pattern_.has_frame_field())
      throw OptionError(option_, text_, "has more than one frame field (#### or %04d)");
    pattern_.digits = digits;
  }

  void ReadHashes() {
    // A run that reaches the end of the text gives npos, which the minimum turns into the text's
    // size.
    const size_t end = std::min(text_.find_first_not_of('#', position_), text_.size());
    const size_t count = end - position_;
    if (count > kMostDigits)
      throw OptionError(option_, text_, "has a frame field of more than 10 digits");
    SetField(int(count));
    position_ = end;
  }

  // At a '%': "%%", "%d" or "%0Nd" with N from 1 to 10.
  void ReadDirective() {
    const std::string_view rest = text_.substr(position_ + 1);
    if (!rest.empty() && rest[0] == '%') {
      Literal() += '%';
      position_ += 2;
      return;
    }
    if (!rest.empty() && rest[0] == 'd') {
      SetField(1);
      position_ += 2;
      return;
    }
    const size_t d = rest.find_first_not_of("0123456789");
    // For %04d, rest starts with 04d and d is 2, so the width is the one character between the
    // zero and the letter, 4.
    const bool padded = rest.size() > 2 && rest[0] == '0' && d != std::string_view::npos &&
                        d >= 2 && rest[d] == 'd';
    const int width = padded ? std::atoi(std::string(rest.substr(1, d - 1)).c_str()) : 0;
    if (!padded || d - 1 > 2 || width < 1 || width > kMostDigits) {
      throw OptionError(
          option_, text_,
          "has a % directive other than %d, %0Nd (N from 1 to 10) or %% for a percent sign");
    }
    SetField(width);
    // Moves past the percent sign, the digits and the letter: 2 + 2 = 4 characters for %04d.
    position_ += d + 2;
  }

  std::string_view text_;
  std::string_view option_;
  size_t position_ = 0;
  FramePattern pattern_;
};

}  // namespace

FramePattern ParseFramePattern(std::string_view text, std::string_view option) {
  return PatternReader(text, option).Read();
}

std::string FormatFramePath(const FramePattern& pattern, int32_t frame) {
  if (!pattern.has_frame_field()) return pattern.before + pattern.after;
  // Widened first, because negating the lowest int32_t would overflow.
  const int64_t magnitude = frame < 0 ? -int64_t(frame) : int64_t(frame);
  std::string digits = std::to_string(magnitude);
  if (int(digits.size()) < pattern.digits)
    digits.insert(0, size_t(pattern.digits) - digits.size(), '0');
  return pattern.before + (frame < 0 ? "-" : "") + digits + pattern.after;
}

}  // namespace render_options
