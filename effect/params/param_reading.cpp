// Reading the controls back from the host at a given time.
#include "host/pf_fixed.h"
#include "params/control_table.h"
#include "params/param_checkout.h"
#include "params/params.h"

namespace spumora {

PF_Fixed FixedParamAtTime(PF_InData& in_data, int32_t index, int32_t time, int32_t time_step,
                          uint32_t time_scale) {
  // A refused check-out leaves nothing worth reading; 0 keeps the frame harmless.
  ParamCheckout checkout(in_data, index, time, time_step, time_scale);
  if (checkout.refused()) return 0;
  // The value is copied out before the destructor checks the control in and drops that result.
  return checkout.def().u.fd.value;
}

double ParamAtTime(PF_InData& in_data, int32_t index, int32_t time, int32_t time_step,
                   uint32_t time_scale) {
  // A raw 98304 gives 1.5.
  return pf::FixedToDouble(FixedParamAtTime(in_data, index, time, time_step, time_scale));
}

PF_Err RawParamAtTime(PF_InData& in_data, int32_t index, int32_t time, int32_t time_step,
                      uint32_t time_scale, PF_Fixed& raw) {
  // Set first, so a refused check-out leaves the caller 0 and not an old value.
  raw = 0;
  ParamCheckout checkout(in_data, index, time, time_step, time_scale);
  if (checkout.refused()) return checkout.checkout_result();
  raw = checkout.def().u.fd.value;
  // Checked in explicitly because the destructor cannot report a result; if this fails, raw still
  // holds the value read.
  return checkout.Checkin();
}

int32_t PopupAtFrameTime(PF_InData& in_data, int32_t index) {
  ParamCheckout checkout(in_data, index, in_data.current_time, in_data.time_step,
                         in_data.time_scale);
  // index must be 1 to 7 for the table lookup; a refused kParamShadingType yields 4, Fade Inwards.
  if (checkout.refused()) return ControlAt(index).default_value;
  return checkout.def().u.pd.value;
}

}  // namespace spumora
