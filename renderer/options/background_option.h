// What the effect's output is laid over, as --background gives it.
#pragma once

#include <cstdint>
#include <string_view>

namespace render_options {

struct BackgroundChoice {
  enum class Kind { kTransparent, kInput, kColour };
  Kind kind = Kind::kTransparent;
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// `transparent`, `input` or `#RRGGBB` (hexadecimal, either case).
BackgroundChoice ParseBackground(std::string_view text);

}  // namespace render_options
