// What one effect instance keeps between commands: its controls, its set-up results, and the
// sequence data the host holds for it.
#pragma once

#include <mutex>

#include "minihost/host.h"
#include "minihost/param_table.h"

namespace minihost {

struct Instance::State {
  ParamTable params;
  PF_Err params_setup_result = PF_Err_NONE;
  PF_Err sequence_setup_result = PF_Err_NONE;
  int32_t num_params = 1;  // what the host assumes before parameter set-up: the layer alone
  mutable std::mutex sequence_mutex;
  PF_Handle sequence_data = nullptr;
  bool set_down = false;
};

}  // namespace minihost
