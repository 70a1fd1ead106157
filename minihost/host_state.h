// The state one Host shares with its callbacks: the module, the call counts, the fault plans,
// the ledger of what is borrowed, the handles, and the result of global set-up.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <optional>

#include "minihost/borrow_ledger.h"
#include "minihost/fault_book.h"
#include "minihost/handle_table.h"
#include "minihost/host.h"

namespace minihost {

struct Host::State {
  explicit State(const EffectModule& m) : module(m) {}

  const EffectModule& module;
  std::array<std::atomic<int64_t>, size_t(HostCall::kCount)> counts{};
  FaultBook faults;
  BorrowLedger ledger;
  HandleTable handles;
  std::mutex global_mutex;
  std::optional<GlobalSetupResult> global;
};

}  // namespace minihost
