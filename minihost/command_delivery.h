// Delivering one command to the module: the host's callbacks, suites and effect reference go
// into in_data, and the call's frame is current on this thread while the module runs.
#pragma once

#include "host/pf_interface.h"
#include "minihost/call_frame.h"

namespace minihost {

PF_Err Deliver(CallFrame& frame, PF_Cmd command, PF_InData& in_data, PF_OutData& out_data,
               PF_ParamDef* params[] = nullptr, PF_EffectWorld* output = nullptr,
               void* extra = nullptr);

}  // namespace minihost
