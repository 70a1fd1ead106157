// The locks that make each read and each write-back of a BubbleCache one unit. They live outside
// the record, in a fixed process-wide table keyed by the handle's address: one instance's renders
// always meet at the same lock, and different instances rarely share one.
#pragma once

#include <mutex>

#include "host/pf_types.h"

namespace spumora {

std::mutex& CacheLockFor(PF_Handle handle);

}  // namespace spumora
