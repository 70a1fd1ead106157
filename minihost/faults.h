// What the stand-in host counts and can be told to refuse. Every callback and suite function the
// host offers is one HostCall; a FaultPlan makes the nth call of a kind (or every call of it)
// answer with a given code, or, for suites and handles, hand back nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/pf_types.h"

namespace minihost {

enum class HostCall {
  kAddParam,
  kCheckoutParam,
  kCheckinParam,
  kProgress,
  kFill,
  kNewHandle,
  kLockHandle,
  kUnlockHandle,
  kDisposeHandle,
  kAcquireSuite,
  kReleaseSuite,
  kGetPixelFormat,
  kCheckoutLayer,
  kCheckoutLayerPixels,
  kCheckoutOutput,
  kCheckinLayerPixels,
  kSprintf,
  kStrcpy,
  kCos,
  kSqrt,
  kLookAtTime,
  kCount
};

const char* HostCallName(HostCall call);

// A plan counts the calls it matches from the moment it is added. The callbacks without a result
// (unlock, dispose, the ANSI functions) cannot fail, so Host::AddFault refuses plans for them.
struct FaultPlan {
  FaultPlan() = default;
  // Positional, like an aggregate, without warnings for the fields left out.
  FaultPlan(HostCall call_kind, int nth_call = 0, PF_Err answer = 0, bool nothing = false,
            std::string suite = {})
      : call(call_kind),
        nth(nth_call),
        code(answer),
        give_nothing(nothing),
        suite_name(std::move(suite)) {}

  HostCall call = HostCall::kCount;
  int nth = 0;                // 1-based among calls of that kind; 0 = every call
  PF_Err code = 0;            // the result the call answers with (when it has a result)
  bool give_nothing = false;  // suites: no suite; handles, lock: null; checkouts: no world
  std::string suite_name;     // kAcquireSuite, kReleaseSuite: only this suite ("" = any)
};

// Whether a plan for this kind of call can change what the call answers.
bool CanFail(HostCall call);

struct CallCounts {
  std::array<int64_t, size_t(HostCall::kCount)> by_kind{};
  int64_t operator[](HostCall call) const { return by_kind[size_t(call)]; }
};

}  // namespace minihost
