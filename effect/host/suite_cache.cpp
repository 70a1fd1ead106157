/*
 * Acquires suites from the host for the cache's slots, raising or returning null on refusal, and
 * releases the held ones on destruction.
 */
#include "host/suite_cache.h"

#include "host/host_error.h"

namespace spumora {

const void* SuiteCache::AcquireOrRaise(const char* name, int32_t version) const {
  const void* suite = nullptr;
  const int32_t err = basic_.AcquireSuite(name, version, &suite);
  // Success with a null suite also raises, because Get dereferences the result.
  if (err != PF_Err_NONE || !suite) RaiseHostError(PF_Err_BAD_CALLBACK_PARAM);
  return suite;
}

const void* SuiteCache::AcquireOrNull(const char* name, int32_t version) const {
  const void* suite = nullptr;
  if (basic_.AcquireSuite(name, version, &suite) != PF_Err_NONE) return nullptr;
  return suite;
}

SuiteCache::~SuiteCache() {
  for (const Held& held : held_) {
    // A refused optional suite leaves its name set but its pointer null, so the pointer decides.
    if (held.suite) basic_.ReleaseSuite(held.name, held.version);
  }
}

}  // namespace spumora
