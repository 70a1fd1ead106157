// Shared by the fault tests: every host call a command made, listed once for each way the host
// can refuse it, so a test can repeat the command with exactly that call failing.
#pragma once

#include <string>
#include <vector>

#include "host/pf_codes.h"
#include "minihost/faults.h"

namespace fault_test {

using minihost::CallCounts;
using minihost::FaultPlan;
using minihost::HostCall;

// A code no part of the effect produces itself, so a result equal to it came from the host.
constexpr PF_Err kHostRefusal = 0x2BAD;

struct Failure {
  HostCall call;
  int nth;            // 1-based among the command's calls of that kind
  bool give_nothing;  // no suite, no handle, no world, rather than an error code

  FaultPlan Plan() const {
    return FaultPlan{call, nth, give_nothing ? PF_Err_NONE : kHostRefusal, give_nothing};
  }
  std::string Describe() const {
    return std::string(minihost::HostCallName(call)) + " #" + std::to_string(nth) +
           (give_nothing ? " gives nothing" : " answers an error");
  }
};

// Handles have no result code: the host refuses one by giving none.
inline bool FailsOnlyByGivingNothing(HostCall call) {
  return call == HostCall::kNewHandle || call == HostCall::kLockHandle;
}

inline bool CanGiveNothing(HostCall call) {
  return call == HostCall::kAcquireSuite || call == HostCall::kCheckoutLayerPixels ||
         call == HostCall::kCheckoutOutput || FailsOnlyByGivingNothing(call);
}

// Every call the counts saw that a fault plan can make fail, once per way it can fail.
inline std::vector<Failure> FailuresOf(const CallCounts& counts) {
  std::vector<Failure> failures;
  for (size_t kind = 0; kind < size_t(HostCall::kCount); ++kind) {
    const HostCall call = HostCall(kind);
    if (!minihost::CanFail(call)) continue;
    for (int nth = 1; nth <= counts[call]; ++nth) {
      if (!FailsOnlyByGivingNothing(call)) failures.push_back({call, nth, false});
      if (CanGiveNothing(call)) failures.push_back({call, nth, true});
    }
  }
  return failures;
}

}  // namespace fault_test
