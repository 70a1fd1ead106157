/*
 * Parses the text of four framing options into host types or plain sizes. Each parser either
 * returns a value in its accepted range or throws OptionError quoting the text as typed, so
 * callers need not check the ranges again. They share no state and can be called in any order.
 */
#include "renderer/options/view_options.h"

#include <string>
#include <vector>

#include "renderer/options/number_text.h"
#include "renderer/options/option_error.h"

namespace render_options {

PF_Rect ParseRegion(std::string_view text) {
  // A wrong number of parts is refused on the first pass, before any side is stored; the size test
  // in the conditional keeps a short list from being read past its end.
  constexpr std::string_view kOption = "--region";
  const std::vector<std::string_view> parts = detail::SplitTrimmed(text, ',');
  int32_t sides[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    const std::optional<int32_t> side =
        i < parts.size() ? detail::ParseInt32(parts[i]) : std::nullopt;
    if (parts.size() != 4 || !side) {
      throw OptionError(kOption, text,
                        "is not a rectangle LEFT,TOP,RIGHT,BOTTOM in pixels (e.g. 0,0,960,540)");
    }
    sides[i] = *side;
  }
  const PF_Rect region{sides[0], sides[1], sides[2], sides[3]};
  if (region.left < 0 || region.top < 0)
    throw OptionError(kOption, text, "starts left of or above the frame");
  // Since left and top are at least 0 here, this also makes right and bottom at least 1. Equal
  // sides count as empty: 10,0,10,5 has no column.
  if (region.right <= region.left || region.bottom <= region.top) {
    throw OptionError(kOption, text,
                      "is empty; RIGHT and BOTTOM are exclusive and must exceed LEFT and TOP");
  }
  return region;
}

PF_RationalScale ParsePixelAspect(std::string_view text) {
  const std::string_view trimmed = detail::Trimmed(text);
  const size_t slash = trimmed.find('/');
  // Without a slash `substr(0, npos)` is the whole text, so "2" gives 2 over the denominator 1
  // chosen below.
  const std::optional<int32_t> numerator = detail::ParseInt32(trimmed.substr(0, slash));
  const std::optional<int32_t> denominator = slash == std::string_view::npos
                                                 ? std::optional<int32_t>(1)
                                                 : detail::ParseInt32(trimmed.substr(slash + 1));
  if (!numerator || !denominator || *numerator <= 0 || *denominator <= 0) {
    throw OptionError("--pixel-aspect", text,
                      "is not a ratio N/D of numbers above zero (e.g. 1/1 or 10/11)");
  }
  // The cast to unsigned keeps the value because a denominator of zero or less was refused above.
  return {*numerator, uint32_t(*denominator)};
}

int32_t ParseResolution(std::string_view text) {
  constexpr std::string_view kNames[] = {"full", "half", "third", "quarter"};
  for (size_t i = 0; i < 4; ++i) {
    // The order of the names is the meaning: the position plus one is the factor, so "third" at
    // index 2 gives 3. Case matters.
    if (detail::Trimmed(text) == kNames[i]) return int32_t(i + 1);
  }
  throw OptionError("--resolution", text, "is not one of full, half, third, quarter");
}

CardSize ParseCardSize(std::string_view text) {
  const std::string_view trimmed = detail::Trimmed(text);
  const size_t x = trimmed.find_first_of("xX");
  const std::optional<int32_t> width = detail::ParseInt32(trimmed.substr(0, x));
  // Without an x the first part is the whole text and the height stays empty, so a single number
  // is refused rather than taken as a square.
  const std::optional<int32_t> height =
      x == std::string_view::npos ? std::nullopt : detail::ParseInt32(trimmed.substr(x + 1));
  if (!width || !height || *width < 1 || *height < 1 || *width > kMaxCardSide ||
      *height > kMaxCardSide) {
    throw OptionError("--card", text,
                      "is not a size WIDTHxHEIGHT with sides from 1 to " +
                          std::to_string(kMaxCardSide) + " (e.g. 1920x1080)");
  }
  return {*width, *height};
}

}  // namespace render_options
