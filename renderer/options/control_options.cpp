/*
 * Derives each control's flag from its registered name and matches pop-up values to choices, with
 * HyphenatedKey giving both one spelling rule.
 */
#include "renderer/options/control_options.h"

#include <cctype>
#include <cstring>

std::string HyphenatedKey(std::string_view text) {
  std::string key;
  bool gap = false;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      // The hyphen is written only once another letter or digit follows, so trailing punctuation
      // leaves none.
      if (gap && !key.empty()) key += '-';
      key += char(std::tolower(u));
      gap = false;
    } else {
      gap = true;
    }
  }
  return key;
}

std::optional<int32_t> ParseChoice(std::string_view text, const std::vector<std::string>& choices) {
  for (size_t i = 0; i < choices.size(); ++i) {
    if (HyphenatedKey(choices[i]) == text) return int32_t(i + 1);
  }
  // At most nine digits keep the sum below within int32_t, since 999999999 still fits.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int32_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || size_t(number) > choices.size()) return std::nullopt;
  return number;
}

std::vector<ControlOption> ControlOptionsOf(const std::vector<PF_ParamDef>& registered) {
  std::vector<ControlOption> options;
  for (size_t i = 0; i < registered.size(); ++i) {
    const PF_ParamDef& def = registered[i];
    // The name may fill its array with no terminator, so the search for its end stops at the
    // array's size.
    const std::string name(def.name, strnlen(def.name, sizeof def.name));
    ControlOption option{int32_t(i + 1), name, "--" + HyphenatedKey(name), {}};
    if (def.param_type == PF_Param_POPUP && def.u.pd.names)
      option.choices = SplitChoices(def.u.pd.names);
    options.push_back(std::move(option));
  }
  return options;
}
