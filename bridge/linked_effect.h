// The effect linked into a front end (a frei0r filter, an OpenFX bundle) as the stand-in host's
// module: MainEntry and the property resource built in. The module is made on first use and never
// destroyed, so a host that lets instances go late at exit never meets a dead module.
#pragma once

#include "minihost/module.h"

namespace spumora::bridge {

const minihost::EffectModule& LinkedEffect();

}  // namespace spumora::bridge
