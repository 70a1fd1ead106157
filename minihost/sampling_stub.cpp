// Stand-in sampling suites for as long as the real ones are not in the tree: every call refuses.
#if !__has_include("minihost/sampling.cpp")

#include "minihost/sampling.h"

namespace minihost {
namespace {

template <class Pixel>
PF_Err Refuse(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, Pixel*) {
  return PF_Err_BAD_CALLBACK_PARAM;
}

}  // namespace

const PF_Sampling8Suite1& Sampling8Suite() {
  static const PF_Sampling8Suite1 suite{Refuse<PF_Pixel>, Refuse<PF_Pixel>};
  return suite;
}
const PF_Sampling16Suite1& Sampling16Suite() {
  static const PF_Sampling16Suite1 suite{Refuse<PF_Pixel16>, Refuse<PF_Pixel16>};
  return suite;
}
const PF_SamplingFloatSuite1& SamplingFloatSuite() {
  static const PF_SamplingFloatSuite1 suite{Refuse<PF_PixelFloat>, Refuse<PF_PixelFloat>};
  return suite;
}

}  // namespace minihost

#endif
