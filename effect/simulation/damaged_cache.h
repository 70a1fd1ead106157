// The error a render reports when the instance has no cache record to integrate through.
#pragma once

#include "host/pf_interface.h"

namespace spumora {

// Places the message and the display-error flag in out_data; returns the code to report.
PF_Err ReportDamagedCache(const PF_InData& in_data, PF_OutData& out_data);

}  // namespace spumora
