// Whole-number options (--threads, --max-size, --columns, ...) and --depth, read from the text the
// user typed so that a refusal quotes it and names the accepted range in the option's own units.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace render_options {

// `unit` names what the number counts ("threads", "pixels"); throws OptionError outside low..high.
int32_t ParseCount(std::string_view option, std::string_view text, int32_t low, int32_t high,
                   std::string_view unit);

// 8, 16 or 32 bits per channel; empty text is no choice (the input's own depth).
std::optional<int32_t> ParseDepth(std::string_view text);

}  // namespace render_options
