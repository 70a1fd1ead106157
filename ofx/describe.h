// What the bundle tells a host about the effect: the plug-in record, the descriptor (contexts,
// depths, thread safety) and, per context, the clips and the parameters, which are the effect's
// own controls as it registers them plus the shutter angle OpenFX has no property for.
#pragma once

#include <string>
#include <string_view>

#include "ofx/ofx_api.h"

namespace spumora::ofx {

inline constexpr const char* kPluginIdentifier = SPUMORA_OFX_IDENTIFIER;  // from CMake
inline constexpr const char* kShutterParam = "shutter_angle";

// A control's parameter name: its registered name in lower case, words joined by '_'
// ("Bubble Speed" is "bubble_speed"), a name every host's scripting accepts.
std::string ParamNameOf(std::string_view control_name);

// A slider the effect registers without decimals (Bubble Amount) is a whole-number parameter.
bool IsWholeNumberControl(int decimals);

// Describing never fails on a host's account (Nuke crashes when it does): the suites were checked
// at load, and only a bad handle is refused.
OfxStatus Describe(OfxImageEffectHandle effect);
OfxStatus DescribeInContext(OfxImageEffectHandle effect, OfxPropertySetHandle in_args);

}  // namespace spumora::ofx
