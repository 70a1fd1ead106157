#include "raster/bubble_setup.h"

#include <cmath>

namespace spumora {

namespace {

// Bubbles smaller than this are not drawn at all.
constexpr double kMinRadius = 0.1;
// Half a pixel's diagonal, in pixel sizes, written as 0.7071 rather than sqrt(2) / 2: the disc
// reaches this far past r and the rim band is twice it wide, so the edge is smoothed over about
// one pixel at every resolution. The digits are the look's, and the goldens depend on them.
constexpr double kHalfDiagonal = 0.7071;
// The metal blur's growth: a box of radius d2 / (24 rp), from nothing at the centre to rp / 24
// at the rim. A smaller divisor blurs the rim of metal bubbles more; fixed with the look.
constexpr double kMetalBlurDivisor = 24;

// Pixels lo to hi of one axis of `size` pixels reached by a disc of pixel radius `half`. Bounds
// are truncated and compared as doubles so that a centre far outside the frame cannot overflow
// the conversion to int32.
bool ClipAxis(double centre, double half, int32_t size, int32_t& lo, int32_t& hi) {
  const double first = std::trunc(centre - half);
  const double last = std::trunc(half + centre + 1);
  const double size_last = double(size) - 1;
  if (!(first <= size_last) || !(last >= 0)) return false;
  lo = first < 0 ? 0 : int32_t(first);
  hi = last > size_last ? size - 1 : int32_t(last);
  return lo <= hi;
}

}  // namespace

std::optional<BubbleSetup> SetUpBubble(const FrameGeometry& geometry, const BubbleCopy& copy,
                                       bool liquid, const PF_EffectWorld& input,
                                       const PF_EffectWorld& output) {
  const double r = copy.r;
  //        |<--------- rp = r + e -------->|
  //        |<---- ri = rp - 2e ---->|      |
  // centre +------------------------+------+ R2 = rp^2: the disc is d2 < R2
  //                                 |<---->| rim band: alpha fades linearly in d2 to 0
  if (r < kMinRadius) return std::nullopt;
  const double e = kHalfDiagonal * geometry.avg;
  const double rp = r + e;

  BubbleSetup s{};
  s.pxc = geometry.sx * copy.xc;
  s.pyc = geometry.sy * copy.yc;
  if (!ClipAxis(s.pxc, geometry.sx * rp, output.width, s.box.x_lo, s.box.x_hi)) return std::nullopt;
  if (!ClipAxis(s.pyc, geometry.sy * rp, output.height, s.box.y_lo, s.box.y_hi))
    return std::nullopt;

  s.R2 = rp * rp;
  const double ri = rp - 2 * e;
  s.ri2 = ri * std::fabs(ri);
  s.inv = 1 / s.R2;
  s.lens = liquid ? -s.inv : s.inv;
  s.band = 1 / (s.R2 - s.ri2);
  s.blur = 1 / (kMetalBlurDivisor * rp);

  s.Wmax = input.width * geometry.lx - 1;
  s.Hmax = input.height * geometry.ly - 1;
  s.offx = double(int64_t{output.origin_x} - input.origin_x) * geometry.lx;
  s.offy = double(int64_t{output.origin_y} - input.origin_y) * geometry.ly;
  return s;
}

}  // namespace spumora
