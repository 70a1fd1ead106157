/*
 * A handle is a small heap cell that holds the address of a zeroed block. Dispose frees the block
 * but keeps the cell until the destructor, so a new handle cannot get the same address and a
 * second disposal is still recognised. Handles in held_ are sequence data, which outstanding
 * leaves out of its count.
 */
#include "minihost/handle_table.h"

#include <cstdlib>
#include <new>

namespace minihost {

HandleTable::~HandleTable() {
  for (PF_Handle handle : live_) {
    std::free(*handle);
    delete handle;
  }
  for (PF_Handle handle : disposed_) delete handle;
}

PF_Handle HandleTable::New(uint64_t size) {
  // A size beyond the address space (of a 32-bit build, as in a browser) gets no handle.
  if (uint64_t(size_t(size)) != size) return nullptr;
  // A zero size still asks for one byte, because calloc may answer null for zero, which would look
  // like a failure.
  void* block = std::calloc(size ? size_t(size) : 1, 1);
  PF_Handle handle = block ? new (std::nothrow) void*(block) : nullptr;
  try {
    if (handle) {
      std::lock_guard lock(mutex_);
      live_.insert(handle);
      return handle;
    }
  } catch (const std::bad_alloc&) {
  }
  // Any failed allocation ends here, the set's own included; both calls accept null.
  delete handle;
  std::free(block);
  return nullptr;
}

HandleTable::Status HandleTable::StatusOf(PF_Handle handle) const {
  std::lock_guard lock(mutex_);
  if (live_.count(handle)) return Status::kLive;
  if (disposed_.count(handle)) return Status::kDisposed;
  return Status::kUnknown;
}

HandleTable::Status HandleTable::Dispose(PF_Handle handle) {
  std::lock_guard lock(mutex_);
  if (disposed_.count(handle)) return Status::kDisposed;
  if (!live_.erase(handle)) return Status::kUnknown;
  std::free(*handle);
  *handle = nullptr;
  disposed_.insert(handle);
  // Names the state before the call: the handle was live and is now disposed of.
  return Status::kLive;
}

int64_t HandleTable::live() const {
  std::lock_guard lock(mutex_);
  return int64_t(live_.size());
}

void HandleTable::HoldAsSequenceData(PF_Handle handle) {
  std::lock_guard lock(mutex_);
  if (handle) held_.insert(handle);
}

void HandleTable::ReleaseSequenceData(PF_Handle handle) {
  std::lock_guard lock(mutex_);
  const auto held = held_.find(handle);
  if (held != held_.end()) held_.erase(held);
}

int64_t HandleTable::outstanding() const {
  std::lock_guard lock(mutex_);
  int64_t count = 0;
  for (PF_Handle handle : live_) count += held_.count(handle) == 0;
  return count;
}

}  // namespace minihost
