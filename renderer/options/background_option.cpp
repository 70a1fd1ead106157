/*
 * Maps the text to one of three kinds, reading a colour's channels as three pairs of hex digits
 * and throwing OptionError for anything else.
 */
#include "renderer/options/background_option.h"

#include <charconv>

#include "renderer/options/number_text.h"
#include "renderer/options/option_error.h"

namespace render_options {
namespace {

bool ReadHexByte(std::string_view digits, uint8_t& value) {
  unsigned parsed = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), parsed, 16);
  // Stored even when the parse fails, so the caller must look at the result before using it.
  value = uint8_t(parsed);
  return error == std::errc() && end == digits.data() + digits.size();
}

}  // namespace

BackgroundChoice ParseBackground(std::string_view text) {
  const std::string_view trimmed = detail::Trimmed(text);
  if (trimmed == "transparent") return {};
  if (trimmed == "input") return {BackgroundChoice::Kind::kInput};
  BackgroundChoice colour{BackgroundChoice::Kind::kColour};
  // The length is tested first, which keeps the three substr calls in range; #202020 gives 32 for
  // each channel.
  if (trimmed.size() != 7 || trimmed[0] != '#' || !ReadHexByte(trimmed.substr(1, 2), colour.red) ||
      !ReadHexByte(trimmed.substr(3, 2), colour.green) ||
      !ReadHexByte(trimmed.substr(5, 2), colour.blue)) {
    throw OptionError("--background", text,
                      "is not transparent, input or a colour #RRGGBB (e.g. #202020)");
  }
  return colour;
}

}  // namespace render_options
