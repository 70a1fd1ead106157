// The error messages the effect shows the user, and the one way it shows them: copied into
// out_data's return_msg with the host's strcpy and flagged for the host to display as an error.
#pragma once

#include "host/pf_interface.h"

namespace spumora {

// Both texts are kept to the byte, the doubled full stop too: they are the effect's messages as
// users have always seen them.
inline constexpr const char* kOutOfMemoryMessage = "Out of memory.. 1:1";
inline constexpr const char* kDamagedCacheMessage = "Spumora cache allocation damaged.";

// Places `text` and the display-error flag in out_data; returns `code`, the result to report.
inline PF_Err ReportToUser(const PF_InData& in_data, PF_OutData& out_data, PF_Err code,
                           const char* text) {
  in_data.utils->ansi.strcpy(out_data.return_msg, text);
  out_data.out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
  return code;
}

}  // namespace spumora
