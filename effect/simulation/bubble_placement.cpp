/*
 * Turns four random numbers into a bubble's radius, centre and blur end point: wobble and rise
 * move its home position, then one perspective factor scales everything about the layer centre.
 */
#include "simulation/bubble_placement.h"

#include <cmath>

namespace spumora {

namespace {

constexpr double kPi = 3.141592653589793;

}  // namespace

double WrapIntoBand(double v, double H) {
  const double band = 2.0 * H;
  // With H = 100, v = -250 leaves -50, becomes 150 and returns 50.
  double R = v - std::trunc(v / band) * band;  // remainder with the sign of v
  if (R < 0.0) R = R + band;
  return R - H;
}

BubblePlacement PlaceBubble(BubbleRng& rng, const BubbleField& field, double (*cos)(double)) {
  const double u1 = rng.Uniform();
  const double u2 = rng.Uniform();
  const double u3 = rng.Uniform();
  const double u4 = rng.Uniform();
  const double Ws = field.Ws;
  const double x0 = u1 * Ws;
  const double y0 = u2 * field.Hs;
  const double z = u3 * Ws;
  const double phi = u4 * kPi;
  // z runs from -Ws to Ws, so W runs from 2 for the nearest bubble to 2/3 for the farthest.
  const double W = (2.0 * Ws) / (z + 2.0 * Ws);

  const FrameOffsets& o = field.offsets;
  const double xw = x0 + field.amplitude * cos(o.K + phi);
  const double xw_end = x0 + field.amplitude * cos(o.K_end + phi);
  const double y = WrapIntoBand(y0 + o.D, field.Hs);

  BubblePlacement p{};
  p.xc = W * xw + field.U;
  p.yc = W * y + field.V;
  p.xe = W * xw_end + field.U;
  // Adds the shutter's rise to the wrapped y instead of wrapping again, which would stretch the
  // blur across the whole band when a bubble crosses its edge.
  p.ye = W * (y + o.D_end - o.D) + field.V;
  p.r = W * field.size8;
  if (p.r > kMaxBubbleRadius) p.r = kMaxBubbleRadius;
  return p;
}

}  // namespace spumora
