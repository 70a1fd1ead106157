// The host's memory handles: a PF_Handle points at a cell that points at the block, so the block
// is reached by one indirection and lock returns that same address. Disposed cells are kept
// until the table ends, so a second dispose of a handle is recognised rather than hitting a new
// handle that happens to reuse the address. Safe to use from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>

#include "host/pf_types.h"

namespace minihost {

class HandleTable {
 public:
  HandleTable() = default;
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;
  ~HandleTable();

  enum class Status { kLive, kDisposed, kUnknown };

  // A zero-filled block of `size` bytes, or null when it cannot be allocated.
  PF_Handle New(uint64_t size);
  Status StatusOf(PF_Handle handle) const;
  // Frees a live handle's block; answers what the handle was before the call.
  Status Dispose(PF_Handle handle);
  int64_t live() const;

  // The host itself keeps an instance's sequence data from set-up to set-down; a live handle
  // held that way is not outstanding.
  void HoldAsSequenceData(PF_Handle handle);
  void ReleaseSequenceData(PF_Handle handle);
  int64_t outstanding() const;

 private:
  mutable std::mutex mutex_;
  std::set<PF_Handle> live_;
  std::multiset<PF_Handle> held_;
  std::set<PF_Handle> disposed_;
};

}  // namespace minihost
