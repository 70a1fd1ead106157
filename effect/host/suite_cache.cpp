#include "host/suite_cache.h"

#include "host/host_error.h"

namespace spumora {

const char* SamplingSuiteName(SamplingSuiteSlot slot) {
  switch (slot) {
    case SamplingSuiteSlot::k8:
      return PF_SAMPLING8_SUITE_NAME;
    case SamplingSuiteSlot::k16:
      return PF_SAMPLING16_SUITE_NAME;
    case SamplingSuiteSlot::kFloat:
      return PF_SAMPLINGFLOAT_SUITE_NAME;
  }
  return PF_SAMPLING8_SUITE_NAME;
}

const void* SuiteCache::Acquire(SamplingSuiteSlot slot) {
  const void*& cached = slots_[static_cast<size_t>(slot)];
  if (cached) return cached;
  const void* suite = nullptr;
  const int32_t err =
      basic_.AcquireSuite(SamplingSuiteName(slot), PF_SAMPLING_SUITE_VERSION, &suite);
  if (err != PF_Err_NONE || !suite) {
    RaiseHostError(PF_Err_BAD_CALLBACK_PARAM);
  }
  cached = suite;
  return cached;
}

SuiteCache::~SuiteCache() {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i])
      basic_.ReleaseSuite(SamplingSuiteName(static_cast<SamplingSuiteSlot>(i)),
                          PF_SAMPLING_SUITE_VERSION);
  }
}

}  // namespace spumora
