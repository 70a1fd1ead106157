/*
 * Expands a comma-separated list into the frame numbers it names. The text is split at commas,
 * ParseItem turns each piece into a first, last and step, and ParseFrameList walks that range,
 * dropping repeats and enforcing the limit. An empty piece is refused, and since empty text splits
 * into one empty piece, so is an empty list.
 */
#include "renderer/options/frame_list.h"

#include <string>
#include <unordered_set>

#include "renderer/options/number_text.h"
#include "renderer/options/option_error.h"

namespace render_options {
namespace {

constexpr std::string_view kOption = "--frames";
constexpr std::string_view kAccepted =
    "is not a frame list; give frames like 12, 0-47, 0-100x5, 0-100:5 or 1,5,9 (negative: -8--5)";

struct FrameRange {
  int32_t first = 0;
  int32_t last = 0;
  int32_t step = 1;
};

// The '-' that separates the two ends of a range: the first one after the first frame's digits.
size_t RangeDash(std::string_view item) {
  // A leading minus belongs to the first frame, so the search starts after it: in -8--5 it finds
  // index 2, leaving -8 and -5.
  const size_t digits = item.find_first_not_of('-') == 0 ? 0 : 1;
  return item.find('-', digits);
}

FrameRange ParseItem(std::string_view item) {
  const size_t step_mark = item.find_first_of("x:");
  const std::string_view span = item.substr(0, step_mark);
  FrameRange range;
  if (step_mark != std::string_view::npos) {
    const std::optional<int32_t> step = detail::ParseInt32(item.substr(step_mark + 1));
    if (!step) throw OptionError(kOption, item, kAccepted);
    if (*step < 1)
      throw OptionError(kOption, item,
                        "has a step below 1; the step counts frames and must be 1 or more");
    range.step = *step;
  }
  const size_t dash = RangeDash(span);
  const std::optional<int32_t> first = detail::ParseInt32(span.substr(0, dash));
  const std::optional<int32_t> last =
      dash == std::string_view::npos ? first : detail::ParseInt32(span.substr(dash + 1));
  if (!first || !last) throw OptionError(kOption, item, kAccepted);
  // A step needs a range to walk, so 12x5 is refused.
  if (dash == std::string_view::npos && step_mark != std::string_view::npos)
    throw OptionError(kOption, item, kAccepted);
  if (*first > *last)
    throw OptionError(kOption, item, "is a reversed range; write the lower frame first");
  range.first = *first;
  range.last = *last;
  return range;
}

}  // namespace

std::vector<int32_t> ParseFrameList(std::string_view text) {
  std::vector<int32_t> frames;
  std::unordered_set<int32_t> seen;
  for (const std::string_view item : detail::SplitTrimmed(text, ',')) {
    if (item.empty()) throw OptionError(kOption, text, kAccepted);
    const FrameRange range = ParseItem(item);
    // The counter is 64-bit so that adding the step to a frame near the int32_t maximum cannot
    // overflow before the comparison ends the loop.
    for (int64_t frame = range.first; frame <= range.last; frame += range.step) {
      // Repeats are skipped before the limit is tested, so they do not count towards it.
      if (!seen.insert(int32_t(frame)).second) continue;
      if (int64_t(frames.size()) == kMaxFrameCount) {
        throw OptionError(kOption, text,
                          "names more than " + std::to_string(kMaxFrameCount) + " frames");
      }
      frames.push_back(int32_t(frame));
    }
  }
  return frames;
}

}  // namespace render_options
