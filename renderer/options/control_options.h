// The command-line option of each control, derived from the name the effect registered it
// under, so the renderer learns its controls from the module as a host does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/control_names.h"
#include "host/pf_records.h"

// Lower case, every run of other characters one hyphen, none at the ends:
// "Bubble Speed" -> "bubble-speed", "Fade Inwards" -> "fade-inwards".
std::string HyphenatedKey(std::string_view text);

// The choices of a pop-up's "A|B|C" text, in order, as every front end reads them.
using spumora::bridge::SplitChoices;

// A choice given by its key (see HyphenatedKey) or by its 1-based number; nothing otherwise.
std::optional<int32_t> ParseChoice(std::string_view text, const std::vector<std::string>& choices);

struct ControlOption {
  int32_t index;                     // the parameter index (1 onwards)
  std::string name;                  // as registered
  std::string flag;                  // "--" and the name's key
  std::vector<std::string> choices;  // pop-ups only
};

// One option per registered control, index 1 onwards.
std::vector<ControlOption> ControlOptionsOf(const std::vector<PF_ParamDef>& registered);
