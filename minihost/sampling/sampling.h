// The three sampling suites: bilinear sub-pixel samples and box means over summed-area tables.
#pragma once

#include <cstdint>

#include "host/pf_run_sampling_suite.h"
#include "host/pf_suites.h"

namespace minihost {

const PF_Sampling8Suite1& Sampling8Suite();
const PF_Sampling16Suite1& Sampling16Suite();
const PF_SamplingFloatSuite1& SamplingFloatSuite();
// Our own suite: subpixel_sample of a whole run of points in one call.
const SpumoraRunSamplingSuite1& RunSamplingSuite();

// Sampling calls (both kinds, every depth, refused ones too; a run counts each of its points) made
// so far on the calling thread.
// A render's count is the difference across it; a per-thread count costs the hot path no shared
// cache line.
uint64_t SampleCallsOnThisThread();
// Calls of the run sampling suite alone, so that a test can tell which way a frame was sampled.
uint64_t SampleRunsOnThisThread();

}  // namespace minihost
