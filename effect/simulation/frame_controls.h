// The controls one frame reads from the host: the frame's own at its time, and the two the time
// integration samples.
#pragma once

#include <cstdint>

#include <optional>

#include "host/pf_interface.h"
#include "host/suite_cache.h"
#include "raster/bubble_copy.h"
#include "raster/look_shading.h"
#include "simulation/bubble_placement.h"
#include "simulation/time_integration.h"

namespace spumora {

struct FrameControls {
  double amount;     // bubble k is drawn while amount >= k
  double amplitude;  // wobble swing, layer-space units
  double size8;      // base radius, layer-space units
  BubbleLook look;
};

// Sliders first (amount, amplitude, size), then the two pop-ups, at the frame's time.
FrameControls ReadFrameControls(PF_InData& in_data);

// The look suite's controls at the frame time, each clamped to its range (not a number is its
// default), split into what moves the bubbles and what shades them.
struct FrameLook {
  std::optional<FieldVariation> variation;  // none: the field as it is
  std::optional<LookShading> shading;       // none: no tint and no rim highlight
};

// Reads the look where the host offers the suite (an empty look where it does not); a refused
// read ends the frame with the host's answer.
PF_Err ReadFrameLook(PF_InData& in_data, const SuiteCache& suites, FrameLook& look);

// The look from the controls' values (indexed as the suite numbers them), clamped.
FrameLook FrameLookOf(const double (&values)[SpumoraLook_COUNT]);

// Speed and frequency at `time` for the integration from time 0, sampled with the layer's frame
// duration. A refused check-out or check-in is reported, and frequency is then not read.
PF_Err SampleIntegratedControls(PF_InData& in_data, int32_t time, RawControls& raw);

// Speed and frequency at the frame time for the step on from the cached frame, sampled with the
// host's time_step; a refused check-out reads as 0, as the frame's own controls do.
RawControls IntegratedControlsAtFrameTime(PF_InData& in_data);

}  // namespace spumora
