// The in-data the host prepares for an instance's commands: neutral values for the set-up
// commands, the render settings for the render commands.
#pragma once

#include "host/pf_interface.h"
#include "minihost/host.h"

namespace minihost {

PF_InData SetupInData(PF_Handle sequence_data);
PF_InData RenderInData(const RenderSettings& settings, PF_Handle sequence_data);
PF_OutData OutDataFor(PF_Handle sequence_data);

}  // namespace minihost
