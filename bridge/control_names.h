// What the effect's registration says in its texts, read the same way by every front end. Header
// only: the browser build's control options use it without the rest of bridge/.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace spumora::bridge {

// The choices of a pop-up's "A|B|C" text, in order.
inline std::vector<std::string> SplitChoices(std::string_view names) {
  std::vector<std::string> choices;
  size_t start = 0;
  for (;;) {
    const size_t bar = names.find('|', start);
    choices.emplace_back(
        names.substr(start, bar == std::string_view::npos ? names.npos : bar - start));
    if (bar == std::string_view::npos) return choices;
    start = bar + 1;
  }
}

// Whether the effect sums the control frame by frame (a speed), so that a change reaches every
// later frame. The registration carries no such mark: the two speeds are known by their names.
inline bool IsIntegratedControl(std::string_view registered_name) {
  return registered_name == "Bubble Speed" || registered_name == "Wobble Frequency";
}

}  // namespace spumora::bridge
