// The fault plans in force for one host, matched against its calls from any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "minihost/faults.h"

namespace minihost {

class FaultBook {
 public:
  void Add(const FaultPlan& plan);
  void Clear();
  // The plan that decides this call, if any; every plan of the call's kind (and suite) counts
  // the call, so two plans for the 2nd and 5th call both fire.
  std::optional<FaultPlan> Fire(HostCall call, const char* suite_name = nullptr);

 private:
  struct Entry {
    FaultPlan plan;
    int seen = 0;
  };
  std::atomic<bool> any_{false};  // spares the lock on every call when no plan is set
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace minihost
