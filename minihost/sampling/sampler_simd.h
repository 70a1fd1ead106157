// Whether the samplers take their SSE2 forms. A build with SPUMORA_SCALAR_SAMPLERS, or for a
// processor without SSE2, takes the plain forms, which give the same results bit for bit.
#pragma once

#if defined(__SSE2__) && !defined(SPUMORA_SCALAR_SAMPLERS)
#define MINIHOST_SSE2_SAMPLERS 1
#else
#define MINIHOST_SSE2_SAMPLERS 0
#endif

namespace minihost {

inline constexpr bool kVectorSamplers = MINIHOST_SSE2_SAMPLERS != 0;

}  // namespace minihost
