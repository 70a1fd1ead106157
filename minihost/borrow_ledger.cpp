/*
 * Each loan is booked on the way out and struck off on the way back: a suite raises a count under
 * its name and version, a parameter check-out pushes its index under the definition's address. A
 * return with nothing to strike off adds a misuse line and answers false. Entries leave their map
 * once used up, so Outstanding reports whatever the maps still hold. One mutex guards all three
 * containers.
 */
#include "minihost/borrow_ledger.h"

namespace minihost {

void BorrowLedger::SuiteAcquired(const std::string& name, int32_t version) {
  std::lock_guard lock(mutex_);
  ++suites_held_[{name, version}];
}

bool BorrowLedger::SuiteReleased(const std::string& name, int32_t version) {
  std::lock_guard lock(mutex_);
  const auto held = suites_held_.find({name, version});
  if (held == suites_held_.end() || held->second == 0) {
    misuse_.push_back("ReleaseSuite of \"" + name + "\" version " + std::to_string(version) +
                      ", which is not held");
    return false;
  }
  if (--held->second == 0) suites_held_.erase(held);
  return true;
}

void BorrowLedger::ParamCheckedOut(const PF_ParamDef* param, int32_t index) {
  std::lock_guard lock(mutex_);
  params_out_[param].push_back(index);
}

bool BorrowLedger::ParamCheckedIn(const PF_ParamDef* param) {
  std::lock_guard lock(mutex_);
  const auto out = params_out_.find(param);
  if (out == params_out_.end()) {
    misuse_.push_back("checkin_param of a definition that holds no check-out");
    return false;
  }
  // Takes back the latest check-out first: after indices 3 and 5 into one definition, a check-in
  // leaves 3 outstanding.
  out->second.pop_back();
  if (out->second.empty()) params_out_.erase(out);
  return true;
}

void BorrowLedger::RecordMisuse(std::string line) {
  std::lock_guard lock(mutex_);
  // The methods above append to misuse_ directly, because calling this one while they hold the
  // non-recursive mutex_ would deadlock.
  misuse_.push_back(std::move(line));
}

std::vector<std::string> BorrowLedger::Outstanding() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  for (const auto& [suite, count] : suites_held_) {
    lines.push_back("suite \"" + suite.first + "\" version " + std::to_string(suite.second) +
                    " acquired " + std::to_string(count) + " more time(s) than released");
  }
  for (const auto& [param, indices] : params_out_) {
    for (int32_t index : indices) {
      lines.push_back("parameter " + std::to_string(index) + " checked out and not checked in");
    }
  }
  return lines;
}

std::vector<std::string> BorrowLedger::Misuse() const {
  std::lock_guard lock(mutex_);
  return misuse_;
}

}  // namespace minihost
