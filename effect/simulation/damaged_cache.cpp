/*
 * Copies a fixed message with the host's strcpy and adds the display flag, keeping the flags
 * already set.
 */
#include "simulation/damaged_cache.h"

namespace spumora {

PF_Err ReportDamagedCache(const PF_InData& in_data, PF_OutData& out_data) {
  in_data.utils->ansi.strcpy(out_data.return_msg, "Spumora cache allocation damaged.");
  out_data.out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
  return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

}  // namespace spumora
