#include "entry/about.h"

#include "resources/effect_identity.h"

namespace spumora {

PF_Err About(PF_InData& in_data, PF_OutData& out_data) {
  // Large enough for the whole text plus any message the host left in return_msg.
  char text[1280];
  const PF_ANSICallbacks& ansi = in_data.utils->ansi;
  ansi.sprintf(text, "%s\r%s, v%d.%d  (%s)\r%s%s", identity::kProductLine, identity::kName,
               identity::kMajorVersion, identity::kMinorVersion, identity::kPlatform,
               identity::kDescription, out_data.return_msg);
  text[PF_MAX_EFFECT_MSG_LEN] = '\0';
  ansi.sprintf(out_data.return_msg, "%s", text);
  return PF_Err_NONE;
}

PF_Err GlobalSetup(PF_InData&, PF_OutData& out_data) {
  out_data.my_version = identity::kVersionWord;
  out_data.out_flags |= identity::kOutFlags;
  out_data.out_flags2 |= identity::kOutFlags2;
  return PF_Err_NONE;
}

}  // namespace spumora
