// The three sampling suites: bilinear sub-pixel samples and box means over summed-area tables.
#pragma once

#include <cstdint>

#include "host/pf_suites.h"

namespace minihost {

const PF_Sampling8Suite1& Sampling8Suite();
const PF_Sampling16Suite1& Sampling16Suite();
const PF_SamplingFloatSuite1& SamplingFloatSuite();

// Sampling calls (both kinds, every depth, refused ones too) made so far on the calling thread.
// A render's count is the difference across it; a per-thread count costs the hot path no shared
// cache line.
uint64_t SampleCallsOnThisThread();

}  // namespace minihost
