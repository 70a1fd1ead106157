// The box a metal bubble averages at one pixel, in the host's 16.16 sampling units.
#pragma once

#include <algorithm>
#include <cstdint>

#include "host/pf_fixed.h"
#include "host/pf_run_sampling_suite.h"
#include "host/pf_types.h"

namespace spumora {

// The largest box a metal bubble averages, in layer-space units: it bounds the host's area
// sampling. The blur reaches rp / 24 at the rim, 13.4 units for the largest bubble, so the cap
// takes effect only if the radius cap (simulation/bubble_placement.h) is raised past about 1500.
inline constexpr double kMaxMetalRadius = 64.0;

// x_radius, y_radius and area, as the sampling suite's PF_SampPB takes them; the record of the run
// sampling suite, so that a run's radii go to the host as they are.
using MetalRadii = SpumoraBoxRadii;

// rx and ry in input pixels. Each radius carries an extra half pixel, so the box at the centre
// (rx = ry = 0) is the one pixel under the sample point.
inline MetalRadii MetalSamplingRadii(double rx, double ry) {
  const auto x_radius = static_cast<PF_Fixed>(rx * pf::kFixedOne + pf::kFixedHalf);
  const auto y_radius = static_cast<PF_Fixed>(ry * pf::kFixedOne + pf::kFixedHalf);
  const int64_t quarter_area = (int64_t{x_radius} * y_radius) >> 16;
  return MetalRadii{x_radius, y_radius, static_cast<PF_Fixed>(quarter_area * 4)};
}

}  // namespace spumora
