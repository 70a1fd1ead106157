// Whole-text number reading shared by the parsers: the entire text must be the number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace render_options::detail {

// An optional '-' and decimal digits, within int32_t.
std::optional<int32_t> ParseInt32(std::string_view text);
// A finite decimal number as std::from_chars reads it ("0.5", "-2", "1e3"); not inf or nan.
std::optional<double> ParseReal(std::string_view text);
// The text cut at each `separator`, spaces around each piece removed.
std::vector<std::string_view> SplitTrimmed(std::string_view text, char separator);
std::string_view Trimmed(std::string_view text);

}  // namespace render_options::detail
