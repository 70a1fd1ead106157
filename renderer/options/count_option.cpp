/*
 * Reads option text as an integer and checks it against the accepted values, throwing OptionError
 * with the text as typed, untrimmed, when it does not fit.
 */
#include "renderer/options/count_option.h"

#include <string>

#include "renderer/options/number_text.h"
#include "renderer/options/option_error.h"

namespace render_options {

int32_t ParseCount(std::string_view option, std::string_view text, int32_t low, int32_t high,
                   std::string_view unit) {
  const std::optional<int32_t> value = detail::ParseInt32(detail::Trimmed(text));
  // Both ends are accepted: with 1 to 1000, "1000" passes and "1001" throws. An empty unit drops
  // the "of ..." words from the message.
  if (!value || *value < low || *value > high) {
    throw OptionError(option, text,
                      "is not a whole number " +
                          (unit.empty() ? std::string() : "of " + std::string(unit) + " ") +
                          "from " + std::to_string(low) + " to " + std::to_string(high));
  }
  return *value;
}

std::optional<int32_t> ParseDepth(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::optional<int32_t> bits = detail::ParseInt32(detail::Trimmed(text));
  if (!bits || (*bits != 8 && *bits != 16 && *bits != 32)) {
    throw OptionError("--depth", text, "is not 8, 16 or 32 bits per channel (32 is float)");
  }
  return *bits;
}

}  // namespace render_options
