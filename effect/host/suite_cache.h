// Sampling suites acquired on first use during one render call and released, each under its
// own name and version, when the call ends (also when a failure unwinds it).
#pragma once

#include <array>

#include "host/pf_suites.h"

namespace spumora {

enum class SamplingSuiteSlot { k8 = 0, k16 = 1, kFloat = 2 };

class SuiteCache {
 public:
  explicit SuiteCache(const SPBasicSuite& basic) : basic_(basic) {}
  SuiteCache(const SuiteCache&) = delete;
  SuiteCache& operator=(const SuiteCache&) = delete;
  ~SuiteCache();

  // The cached suite of the slot, acquired now if this is its first use; raises 516 when the
  // host refuses it or hands back none.
  const void* Acquire(SamplingSuiteSlot slot);

  const SPBasicSuite& basic() const { return basic_; }

 private:
  const SPBasicSuite& basic_;
  std::array<const void*, 3> slots_{};
};

const char* SamplingSuiteName(SamplingSuiteSlot slot);

}  // namespace spumora
