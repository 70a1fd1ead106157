// Preloaded into spumora-render (LD_PRELOAD) to run it out of memory part way through a render:
// from the SPUMORA_FAIL_AFTER-th allocation of at least SPUMORA_FAIL_SIZE bytes on, malloc
// fails, as it does when the address space or the machine runs out. glibc only.
#include <atomic>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(size_t size);

namespace {

long Setting(const char* name, long otherwise) {
  const char* text = std::getenv(name);
  return text ? std::atol(text) : otherwise;
}

std::atomic<long> large_allocations{0};

}  // namespace

extern "C" __attribute__((visibility("default"))) void* malloc(size_t size) {
  static const long fail_size = Setting("SPUMORA_FAIL_SIZE", -1);
  static const long fail_after = Setting("SPUMORA_FAIL_AFTER", 0);
  if (fail_size >= 0 && size >= size_t(fail_size) && large_allocations.fetch_add(1) >= fail_after)
    return nullptr;
  return __libc_malloc(size);
}
