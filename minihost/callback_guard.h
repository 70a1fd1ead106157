// Nothing the host's own bookkeeping raises may cross into the effect: every callback body runs
// inside one of these guards.
#pragma once

#include <new>

#include "host/pf_codes.h"

namespace minihost {

template <class Body>
PF_Err GuardCallback(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  } catch (...) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
}

template <class Result, class Body>
Result GuardValue(Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

}  // namespace minihost
