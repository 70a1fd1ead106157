// The three sampling suites: bilinear sub-pixel samples and box means over summed-area tables.
#pragma once

#include "host/pf_suites.h"

namespace minihost {

const PF_Sampling8Suite1& Sampling8Suite();
const PF_Sampling16Suite1& Sampling16Suite();
const PF_SamplingFloatSuite1& SamplingFloatSuite();

}  // namespace minihost
