// The two commands that need nothing but the records: the about text and global set-up.
#pragma once

#include "host/pf_interface.h"

namespace spumora {

PF_Err About(PF_InData& in_data, PF_OutData& out_data);
PF_Err GlobalSetup(PF_InData& in_data, PF_OutData& out_data);

}  // namespace spumora
