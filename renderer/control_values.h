// A control's value from its command-line text: one value or keyframes, checked against the
// range the effect registered, in the form the stand-in host passes to the effect.
#pragma once

#include <string_view>

#include "bridge/controls.h"
#include "host/pf_records.h"
#include "minihost/host.h"

// Sliders change linearly between keys; pop-ups keep a key's choice until the next key. Throws
// OptionError naming the option (and the range, for a value outside it).
minihost::ParamValue ControlValueOf(const spumora::bridge::ControlSpec& option,
                                    const PF_ParamDef& registered, std::string_view text);
