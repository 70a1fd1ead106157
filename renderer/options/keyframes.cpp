/*
 * Turns an option's text into keyframes and works out the value at a given frame. ParseKeyframes
 * returns at least one key, in strictly ascending frame order, and ValueAtFrame depends on that
 * order for its search and its division. Parsing knows no numeric range, so CheckKeyframesInRange
 * has to be called separately with the control's limits.
 */
#include "renderer/options/keyframes.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "renderer/options/number_text.h"
#include "renderer/options/option_error.h"

namespace render_options {
namespace {

// Reduces a name for comparison: "Fade In", "fade-in" and "FADE_IN" all become "fadein". The cast
// matters because tolower is undefined for negative char values.
std::string NameKey(std::string_view name) {
  std::string key;
  for (const char c : name) {
    if (c != ' ' && c != '-' && c != '_') key += char(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

std::string ChoiceList(std::span<const std::string> choices) {
  std::string list;
  for (size_t i = 0; i < choices.size(); ++i) {
    list += (i ? ", " : "") + std::to_string(i + 1) + " " + choices[i];
  }
  return list;
}

// Names are tried before numbers, so a choice actually named "3" wins over the third position. The
// result is the 1-based position, as a double so that it fits a keyframe's value.
double ParseChoice(std::string_view option, std::string_view text,
                   std::span<const std::string> choices) {
  const std::string key = NameKey(text);
  for (size_t i = 0; i < choices.size(); ++i) {
    if (!key.empty() && NameKey(choices[i]) == key) return double(i + 1);
  }
  const std::optional<int32_t> number = detail::ParseInt32(text);
  if (number && *number >= 1 && size_t(*number) <= choices.size()) return double(*number);
  throw OptionError(option, text, "is not one of the choices (" + ChoiceList(choices) + ")");
}

double ParseValue(std::string_view option, std::string_view text,
                  std::span<const std::string> choices) {
  if (!choices.empty()) return ParseChoice(option, text, choices);
  const std::optional<double> value = detail::ParseReal(text);
  if (!value) throw OptionError(option, text, "is not a number");
  return *value;
}

constexpr std::string_view kKeyForm =
    "is not a value or keyframes FRAME:VALUE,FRAME:VALUE,... (e.g. 0:10,48:60)";

Keyframe ParseKey(std::string_view option, std::string_view item,
                  std::span<const std::string> choices) {
  const size_t colon = item.find(':');
  if (colon == std::string_view::npos) throw OptionError(option, item, kKeyForm);
  const std::optional<int32_t> frame = detail::ParseInt32(detail::Trimmed(item.substr(0, colon)));
  if (!frame) throw OptionError(option, item, "does not start with a frame number (FRAME:VALUE)");
  const std::string_view value = detail::Trimmed(item.substr(colon + 1));
  if (value.empty()) throw OptionError(option, item, "has no value after its frame (FRAME:VALUE)");
  return {*frame, ParseValue(option, value, choices)};
}

// The stream's default format gives up to six significant digits and no trailing zeros: 60.0 reads
// "60".
std::string Number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

std::vector<Keyframe> ParseKeyframes(std::string_view option, std::string_view text,
                                     std::span<const std::string> choices) {
  const std::string_view trimmed = detail::Trimmed(text);
  if (trimmed.empty()) throw OptionError(option, text, kKeyForm);
  if (trimmed.find(':') == std::string_view::npos) {
    // "0=1,24=3": keyframes in another program's form.
    if (trimmed.find('=') != std::string_view::npos) {
      throw OptionError(option, text,
                        "is not a value or keyframes; keyframes are FRAME:VALUE, with a colon "
                        "(e.g. 0:10,48:60)");
    }
    // A plain value becomes one key at frame 0, which ValueAtFrame returns for every frame,
    // earlier or later.
    return {{0, ParseValue(option, trimmed, choices)}};
  }
  std::vector<Keyframe> keys;
  for (const std::string_view item : detail::SplitTrimmed(trimmed, ',')) {
    if (item.empty()) throw OptionError(option, text, kKeyForm);
    keys.push_back(ParseKey(option, item, choices));
  }
  // Keys may be typed in any order. Sorting also puts equal frames side by side, so comparing
  // neighbours finds every duplicate.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.frame < b.frame; });
  for (size_t i = 1; i < keys.size(); ++i) {
    if (keys[i].frame == keys[i - 1].frame) {
      throw OptionError(option, text, "has two keys at frame " + std::to_string(keys[i].frame));
    }
  }
  return keys;
}

double ValueAtFrame(std::span<const Keyframe> keys, double frame, Interpolation interpolation) {
  if (keys.empty()) return 0.0;
  // Outside the keys the end values hold. These two returns also ensure that the search below
  // finds a key with another before it.
  if (frame <= keys.front().frame) return keys.front().value;
  if (frame >= keys.back().frame) return keys.back().value;
  const auto next = std::upper_bound(keys.begin(), keys.end(), frame,
                                     [](double f, const Keyframe& key) { return f < key.frame; });
  const Keyframe& before = *(next - 1);
  if (interpolation == Interpolation::kHold) return before.value;
  // Never divides by zero, as the two frames differ. With keys 0:10 and 48:60, frame 12 gives a
  // share of 0.25 and the value 22.5.
  const double share = (frame - before.frame) / double(next->frame - before.frame);
  return before.value + (next->value - before.value) * share;
}

// Checking the keys is enough, since values between them are held or linearly interpolated and
// stay within their neighbours. Both limits are themselves accepted.
void CheckKeyframesInRange(std::string_view option, std::span<const Keyframe> keys, double minimum,
                           double maximum) {
  for (const Keyframe& key : keys) {
    if (key.value < minimum || key.value > maximum) {
      throw OptionError(
          option, Number(key.value),
          "is outside the control's range " + Number(minimum) + " to " + Number(maximum));
    }
  }
}

}  // namespace render_options
