// Renders reach the record by one indirection through the handle, without the host's lock
// calls, and hold the cache lock only for the copy.
#include "cache/cache_lock.h"
#include "cache/sequence_cache.h"

namespace spumora {

namespace {

BubbleCache& RecordOf(PF_Handle handle) { return *static_cast<BubbleCache*>(*handle); }

}  // namespace

BubbleCache ReadBubbleCache(PF_Handle handle) {
  std::lock_guard<std::mutex> hold(CacheLockFor(handle));
  return RecordOf(handle);
}

void WriteBubbleCache(PF_Handle handle, const BubbleCache& record) {
  std::lock_guard<std::mutex> hold(CacheLockFor(handle));
  RecordOf(handle) = record;
}

}  // namespace spumora
