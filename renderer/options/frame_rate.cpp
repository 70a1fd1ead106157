#include "renderer/options/frame_rate.h"

#include <numeric>
#include <string>

#include "renderer/options/number_text.h"
#include "renderer/options/option_error.h"

namespace render_options {
namespace {

constexpr std::string_view kOption = "--fps";
constexpr std::string_view kAccepted =
    "is not a frame rate; give a whole number (25), a fraction (30000/1001) or 23.976, 29.97 or "
    "59.94";

struct NamedRate {
  std::string_view name;
  FrameRate rate;
};

constexpr NamedRate kNtscRates[] = {
    {"23.976", {24000, 1001}},
    {"29.97", {30000, 1001}},
    {"59.94", {60000, 1001}},
};

// "29.970" names the same rate as "29.97"; "25.000" is 25.
std::string_view WithoutTrailingZeros(std::string_view decimal) {
  while (decimal.back() == '0') decimal.remove_suffix(1);
  if (decimal.back() == '.') decimal.remove_suffix(1);
  return decimal;
}

FrameRate Reduced(std::string_view text, int32_t numerator, int32_t denominator) {
  if (numerator <= 0 || denominator <= 0)
    throw OptionError(kOption, text, "is not above zero; a frame rate must be");
  const int32_t common = std::gcd(numerator, denominator);
  return {uint32_t(numerator / common), denominator / common};
}

FrameRate ParseDecimal(std::string_view text) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = text.substr(point + 1);
  if (whole.empty() || fraction.empty() ||
      whole.find_first_not_of("0123456789") != std::string_view::npos ||
      fraction.find_first_not_of("0123456789") != std::string_view::npos) {
    throw OptionError(kOption, text, kAccepted);
  }
  const std::string_view value = WithoutTrailingZeros(text);
  for (const NamedRate& ntsc : kNtscRates) {
    if (value == ntsc.name) return ntsc.rate;
  }
  if (value.find('.') == std::string_view::npos) {
    const std::optional<int32_t> frames = detail::ParseInt32(value);
    if (!frames) throw OptionError(kOption, text, kAccepted);
    return Reduced(text, *frames, 1);
  }
  throw OptionError(kOption, text,
                    "is a decimal rate with no exact meaning; give it as a fraction (e.g. 25/2), "
                    "or use 23.976, 29.97 or 59.94");
}

}  // namespace

FrameRate ParseFrameRate(std::string_view text) {
  const std::string_view trimmed = detail::Trimmed(text);
  if (trimmed.find('.') != std::string_view::npos) return ParseDecimal(trimmed);
  const size_t slash = trimmed.find('/');
  const std::optional<int32_t> numerator = detail::ParseInt32(trimmed.substr(0, slash));
  const std::optional<int32_t> denominator = slash == std::string_view::npos
                                                 ? std::optional<int32_t>(1)
                                                 : detail::ParseInt32(trimmed.substr(slash + 1));
  if (!numerator || !denominator) throw OptionError(kOption, text, kAccepted);
  return Reduced(text, *numerator, *denominator);
}

}  // namespace render_options
