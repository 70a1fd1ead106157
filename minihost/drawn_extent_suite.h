// Our own drawn extent suite: the effect's word on where it draws into its output, kept with the
// world (World::DrawnRects) for the copies out of it.
#pragma once

#include "host/pf_drawn_extent_suite.h"

namespace minihost {

const SpumoraDrawnExtentSuite1& DrawnExtentSuite();

}  // namespace minihost
