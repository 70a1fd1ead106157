#include "simulation/frame_offsets.h"

#include "host/pf_fixed.h"

namespace spumora {

namespace {

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

FrameOffsets OffsetsOf(const IntegratedSums& sums, double speed1, double freq1, PF_Fixed shutter,
                       int32_t local_time_step, uint32_t time_scale) {
  const double S = sums.speed;
  const double F = sums.frequency;
  const double lts = local_time_step;
  // 65536 raw units of speed per layer frame over 512 give 128 layer-space units of rise per
  // second for one unit of Bubble Speed: the speed scale of the effect's look, which every
  // animated frame depends on. In doubles: as an unsigned product, ts x 512 would wrap for time
  // scales from 2^23 up.
  const double rise_scale = double(time_scale) * 512.0;
  const double phase_scale = double(time_scale) * pf::kFixedOne;
  FrameOffsets o{};
  o.D = (-S * lts) / rise_scale;
  o.D_end = (-(speed1 * shutter + S) * lts) / rise_scale;
  o.K = (F * kTwoPi * lts) / phase_scale;
  o.K_end = ((freq1 * shutter + F) * kTwoPi * lts) / phase_scale;
  return o;
}

}  // namespace spumora
