// The lock table and the spreading of handle addresses over it.
#include "cache/cache_lock.h"

#include <array>
#include <cstdint>

namespace spumora {

namespace {

constexpr int kLockBits = 6;

std::array<std::mutex, size_t{1} << kLockBits> cache_locks;

// Fibonacci hashing: handle addresses share their low, alignment bits, so take the top bits of
// the product, which every address bit reaches.
size_t LockSlot(PF_Handle handle) {
  const uint64_t address = reinterpret_cast<uintptr_t>(handle);
  return size_t((address * 0x9E3779B97F4A7C15ull) >> (64 - kLockBits));
}

}  // namespace

std::mutex& CacheLockFor(PF_Handle handle) { return cache_locks[LockSlot(handle)]; }

}  // namespace spumora
