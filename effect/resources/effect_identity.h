// The effect's identity and the flag words it declares, read by global set-up, the about text
// and the property resource alike, so the three can never disagree.
#pragma once

#include <stdint.h>

#include "host/pf_codes.h"

namespace spumora::identity {

inline constexpr const char* kName = "Spumora";
inline constexpr const char* kMatchName = "Spumora";
inline constexpr const char* kProductLine = "Quillmark 1.8.4";
inline constexpr const char* kPlatform = "Wintel x64";
inline constexpr const char* kCategory = "$$$/AE/Effect/Category/Simulation=Simulation";
inline constexpr const char* kDescription =
    "Spumora bubble field, written by the Spumora developers.\r\r"
    "Generates bubbles reflecting the layer.";

inline constexpr int kMajorVersion = 2;
inline constexpr int kMinorVersion = 4;
inline constexpr int kPatchVersion = 0;
inline constexpr int kStageRelease = 3;
inline constexpr int kBuildVersion = 0;

// The host's packed version word.
inline constexpr uint32_t kVersionWord =
    (uint32_t(kMajorVersion) << 19) | (uint32_t(kMinorVersion) << 15) |
    (uint32_t(kPatchVersion) << 11) | (uint32_t(kStageRelease) << 9) | uint32_t(kBuildVersion);
static_assert(kVersionWord == 0x00120600u);

inline constexpr int32_t kOutFlags = PF_OutFlag_WIDE_TIME_INPUT | PF_OutFlag_NON_PARAM_VARY |
                                     PF_OutFlag_I_USE_SHUTTER_ANGLE | PF_OutFlag_DEEP_COLOR_AWARE;
static_assert(kOutFlags == 0x02080006);

inline constexpr int32_t kOutFlags2 = PF_OutFlag2_SUPPORTS_SMART_RENDER |
                                      PF_OutFlag2_FLOAT_COLOR_AWARE |
                                      PF_OutFlag2_SUPPORTS_THREADED_RENDERING;
static_assert(kOutFlags2 == 0x08001400);

}  // namespace spumora::identity
