/*
 * Keeps each plan with its own tally of matching calls; Fire raises the tallies and answers with
 * the first plan, in the order added, whose turn has come.
 */
#include "minihost/fault_book.h"

namespace minihost {

void FaultBook::Add(const FaultPlan& plan) {
  std::lock_guard lock(mutex_);
  entries_.push_back(Entry{plan, 0});
  any_.store(true);
}

void FaultBook::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  any_.store(false);
}

std::optional<FaultPlan> FaultBook::Fire(HostCall call, const char* suite_name) {
  if (!any_.load(std::memory_order_relaxed)) return std::nullopt;
  std::lock_guard lock(mutex_);
  std::optional<FaultPlan> fired;
  for (Entry& entry : entries_) {
    const FaultPlan& plan = entry.plan;
    if (plan.call != call) continue;
    if (!plan.suite_name.empty() && (!suite_name || plan.suite_name != suite_name)) continue;
    ++entry.seen;
    // The tally is raised first, so nth is 1-based. If a plan for every call was added before one
    // for the 2nd, the earlier one decides call 2 as well.
    if (!fired && (plan.nth == 0 || plan.nth == entry.seen)) fired = plan;
  }
  return fired;
}

}  // namespace minihost
