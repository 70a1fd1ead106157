// What the effect has borrowed from the host and not yet given back (suites, parameter
// check-outs), and every misuse of the host's calls seen so far. Safe to use from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/pf_records.h"

namespace minihost {

class BorrowLedger {
 public:
  void SuiteAcquired(const std::string& name, int32_t version);
  // False (and a misuse line) when the suite is not held.
  bool SuiteReleased(const std::string& name, int32_t version);

  void ParamCheckedOut(const PF_ParamDef* param, int32_t index);
  // False (and a misuse line) when nothing was checked out into this definition.
  bool ParamCheckedIn(const PF_ParamDef* param);

  void RecordMisuse(std::string line);

  std::vector<std::string> Outstanding() const;
  std::vector<std::string> Misuse() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int32_t>, int64_t> suites_held_;
  // A check-out is known by the definition the effect received it in; the same definition may
  // hold several check-outs when the effect forgets to check one in.
  std::map<const PF_ParamDef*, std::vector<int32_t>> params_out_;
  std::vector<std::string> misuse_;
};

}  // namespace minihost
