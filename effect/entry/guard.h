// The failure guard at the module boundary: whatever a handler raises becomes a result code.
#pragma once

#include <new>

#include "host/host_error.h"
#include "host/pf_codes.h"

namespace spumora {

template <class Handler>
PF_Err GuardHostCall(Handler&& handler) noexcept {
  try {
    return handler();
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  } catch (const HostError& raised) {
    return raised.code;
  } catch (...) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
}

}  // namespace spumora
