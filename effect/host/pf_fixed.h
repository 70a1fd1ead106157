// The records' 16.16 fixed point (PF_Fixed), shared by the effect and the tools.
#pragma once

#include <cstdint>

#include "host/pf_types.h"

namespace pf {

inline constexpr int32_t kFixedOne = 65536;   // 1.0
inline constexpr int32_t kFixedHalf = 32768;  // 0.5

// A whole number of units; the caller keeps it within +-32767.
constexpr PF_Fixed FixedFromWhole(int32_t whole) { return whole * kFixedOne; }

// Exact: every 16.16 value is a double.
constexpr double FixedToDouble(PF_Fixed value) { return value / 65536.0; }

}  // namespace pf
