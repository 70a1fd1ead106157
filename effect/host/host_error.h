// The one failure raised inside the effect: a host result code carried to MainEntry's guard,
// which returns it to the host.
#pragma once

#include "host/pf_codes.h"

namespace spumora {

struct HostError {
  PF_Err code;
};

[[noreturn]] inline void RaiseHostError(PF_Err code) { throw HostError{code}; }

}  // namespace spumora
