// Check-out and check-in of one control, each at most once.
#include "params/param_checkout.h"

namespace spumora {

// Members initialise in declaration order: def_ is zeroed before the host fills it, and
// checkout_result_ is set before held_ tests it.
ParamCheckout::ParamCheckout(PF_InData& in_data, int32_t index, int32_t time, int32_t time_step,
                             uint32_t time_scale)
    : in_data_(in_data),
      checkout_result_(in_data.inter.checkout_param(in_data.effect_ref, index, time, time_step,
                                                    time_scale, &def_)),
      held_(checkout_result_ == PF_Err_NONE) {}

ParamCheckout::~ParamCheckout() { Checkin(); }

PF_Err ParamCheckout::Checkin() {
  if (!held_) return PF_Err_NONE;
  // Cleared before the host call, so the destructor does not try again if this check-in fails.
  held_ = false;
  return in_data_.inter.checkin_param(in_data_.effect_ref, &def_);
}

}  // namespace spumora
