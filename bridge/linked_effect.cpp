/*
 * Builds the effect's module once, from its entry point and the parsed bytes of its property
 * resource, and gives each caller the same object; concurrent first calls wait for that one build.
 */
#include "bridge/linked_effect.h"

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

}  // namespace spumora::bridge
