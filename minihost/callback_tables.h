// The callback and suite tables the host hands to the effect in every call's records.
#pragma once

#include "host/pf_interface.h"
#include "host/pf_look_suite.h"

namespace minihost {

PF_InteractCallbacks InteractCallbacks();
const PF_UtilCallbacks& UtilCallbacks();
const SPBasicSuite& BasicSuite();
const PF_WorldSuite2& WorldSuite();
const SpumoraLookSuite1& LookSuite();
PF_PreRenderCallbacks PreRenderCallbacks();
PF_SmartRenderCallbacks SmartRenderCallbacks();

// The handle functions of the utility table.
PF_Handle NewHandle(uint64_t size) noexcept;
void* LockHandle(PF_Handle handle) noexcept;
void UnlockHandle(PF_Handle handle) noexcept;
void DisposeHandle(PF_Handle handle) noexcept;

}  // namespace minihost
