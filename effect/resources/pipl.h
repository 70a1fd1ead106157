// The plug-in property resource the host reads before it loads the code. Its bytes are built
// here from the effect's identity and nowhere else; the build writes them to Spumora.pipl and the
// Windows build embeds that file as resource "PIPL" 16000.
#pragma once

#include <stdint.h>

#include <vector>

namespace spumora::pipl {

inline constexpr int kResourceId = 16000;
inline constexpr int kResourceLanguage = 1033;
inline constexpr const char* kEntryPointKey = "8664";

std::vector<uint8_t> BuildPiplBytes();

}  // namespace spumora::pipl
