#include "bridge/linked_effect.h"

#include <stdexcept>
#include <string>

#include "bridge/controls.h"
#include "bridge/effect_driver.h"
#include "minihost/host.h"
#include "resources/pipl.h"

extern "C" PF_Err MainEntry(PF_Cmd command, PF_InData* in_data, PF_OutData* out_data,
                            PF_ParamDef* params[], PF_EffectWorld* output, void* extra);

namespace spumora::bridge {

const minihost::EffectModule& LinkedEffect() {
  // Leaked on purpose: see the header.
  static const minihost::EffectModule* const module =
      minihost::EffectModule::FromEntry(MainEntry, minihost::ParsePipl(pipl::BuildPiplBytes()))
          .release();
  return *module;
}

const std::vector<ControlSpec>& LinkedControls() {
  // Leaked like the module, for the same reason; made once, under the static's own lock.
  static const std::vector<ControlSpec>* const controls = [] {
    minihost::Host host(LinkedEffect());
    minihost::Instance instance(host);
    if (instance.params_setup_result() != PF_Err_NONE)
      throw std::runtime_error(AnswerText("parameter set-up", instance.params_setup_result()));
    return new std::vector<ControlSpec>(ControlsWithLooks(instance.registered()));
  }();
  return *controls;
}

}  // namespace spumora::bridge
