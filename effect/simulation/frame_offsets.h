// The frame's rise and wobble phase, at the frame time and at the end of the shutter, from the
// integrated sums. One unit of Bubble Speed rises 128 layer-space units per second; one unit
// of Wobble Frequency is one cycle per second.
#pragma once

#include <cstdint>

#include "host/pf_types.h"
#include "simulation/time_integration.h"

namespace spumora {

struct FrameOffsets {
  double D;      // rise at the frame time, layer-space units, negative is up
  double D_end;  // rise at the end of the shutter
  double K;      // wobble phase at the frame time, radians
  double K_end;  // wobble phase at the end of the shutter
};

// speed1 and freq1 are the controls one layer frame after the frame time; shutter is the raw
// shutter angle (65536 is a full 360 degree shutter).
FrameOffsets OffsetsOf(const IntegratedSums& sums, double speed1, double freq1, PF_Fixed shutter,
                       int32_t local_time_step, uint32_t time_scale);

}  // namespace spumora
