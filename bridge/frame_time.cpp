/*
 * Turns frame rates, written as text or given as a double, into an integer time scale and frame
 * step, and maps frame numbers to effect times. ParseFrameRate trims the text and sends anything
 * with a point to ParseDecimal; whole numbers and fractions go through WholeInt32 and Reduced. The
 * text route throws FrameRateError with a reason, while the numeric functions return nothing for
 * what they refuse.
 */
#include "bridge/frame_time.h"

#include <charconv>
#include <cmath>
#include <numeric>

namespace spumora::bridge {
namespace {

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

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The whole text as an int32_t: an optional '-' and decimal digits.
std::optional<int32_t> WholeInt32(std::string_view text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end is compared too: "25x" would
  // otherwise pass as 25. It also takes no leading '+' or space.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "29.970" names the same rate as "29.97"; "25.000" is 25.
std::string_view WithoutTrailingZeros(std::string_view decimal) {
  while (decimal.back() == '0') decimal.remove_suffix(1);
  // The point stops the loop above, so zeros of the whole part survive: "100.00" becomes "100".
  // The text passed in must therefore contain a point.
  if (decimal.back() == '.') decimal.remove_suffix(1);
  return decimal;
}

// Takes out the common divisor, so 50 and 2 give 25/1. `text` serves only the error message.
FrameRate Reduced(std::string_view text, int32_t numerator, int32_t denominator) {
  if (numerator <= 0 || denominator <= 0)
    throw FrameRateError(text, "is not above zero; a frame rate must be");
  const int32_t common = std::gcd(numerator, denominator);
  return {uint32_t(numerator / common), denominator / common};
}

FrameRate ParseDecimal(std::string_view text) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  // A second point ends up in `fraction`, where the digit check refuses it.
  const std::string_view fraction = text.substr(point + 1);
  if (whole.empty() || fraction.empty() ||
      whole.find_first_not_of("0123456789") != std::string_view::npos ||
      fraction.find_first_not_of("0123456789") != std::string_view::npos) {
    throw FrameRateError(text, kAccepted);
  }
  const std::string_view value = WithoutTrailingZeros(text);
  for (const NamedRate& ntsc : kNtscRates) {
    if (value == ntsc.name) return ntsc.rate;
  }
  if (value.find('.') == std::string_view::npos) {
    const std::optional<int32_t> frames = WholeInt32(value);
    // Only digits are left here, so this fails just for numbers beyond int32_t.
    if (!frames) throw FrameRateError(text, kAccepted);
    return Reduced(text, *frames, 1);
  }
  throw FrameRateError(
      text,
      "is a decimal rate with no exact meaning; give it as a fraction (e.g. 25/2), "
      "or use 23.976, 29.97 or 59.94");
}

}  // namespace

FrameRateError::FrameRateError(std::string_view value_text, std::string_view problem_text)
    : std::runtime_error("'" + std::string(value_text) + "' " + std::string(problem_text)),
      value(value_text),
      problem(problem_text) {}

FrameRate ParseFrameRate(std::string_view text) {
  const std::string_view trimmed = Trimmed(text);
  if (trimmed.find('.') != std::string_view::npos) return ParseDecimal(trimmed);
  const size_t slash = trimmed.find('/');
  // Without a slash, substr takes the whole text. Spaces around a slash are refused, since only
  // the outer ends were trimmed.
  const std::optional<int32_t> numerator = WholeInt32(trimmed.substr(0, slash));
  const std::optional<int32_t> denominator = slash == std::string_view::npos
                                                 ? std::optional<int32_t>(1)
                                                 : WholeInt32(trimmed.substr(slash + 1));
  if (!numerator || !denominator) throw FrameRateError(text, kAccepted);
  return Reduced(text, *numerator, *denominator);
}

std::optional<FrameRate> RateOfFramesPerSecond(double fps) {
  // The negated test refuses NaN as well, and the upper limit keeps the thousandths below within
  // int32_t.
  if (!(fps > 0.0) || fps > 100000.0) return std::nullopt;
  const double whole = std::round(fps);
  // Whole rates are settled first because a low one can pass the next test too: 4 is within 5e-3
  // of 4 / 1.001 and would become 4000/1001.
  if (std::fabs(fps - whole) < 1e-6) return FrameRate{uint32_t(whole), 1};
  // Hosts give 30000/1001 as 29.97002997... or as a rounded 29.97.
  const double ntsc = std::round(fps * 1.001);
  // For 29.97, `ntsc` is 30 and 30 / 1.001 is 29.97003, close enough to give 30000/1001.
  if (std::fabs(fps - ntsc / 1.001) < 5e-3) return FrameRate{uint32_t(ntsc) * 1000, 1001};
  const auto thousandths = int32_t(std::lround(fps * 1000.0));
  // 12.5 becomes 12500 thousandths, whose common divisor with 1000 is 500, giving 25/2.
  const int32_t common = std::gcd(thousandths, 1000);
  return FrameRate{uint32_t(thousandths / common), 1000 / common};
}

std::optional<int32_t> EffectTimeOf(int64_t frame, const FrameRate& rate) {
  const int64_t time = frame * int64_t{rate.frame_step};
  // With a step of 1001 the last frame that fits is 2145338, at time 2147483338; the next one
  // yields nothing.
  if (time < INT32_MIN || time > INT32_MAX) return std::nullopt;
  return int32_t(time);
}

}  // namespace spumora::bridge
