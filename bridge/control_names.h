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

}  // namespace spumora::bridge
