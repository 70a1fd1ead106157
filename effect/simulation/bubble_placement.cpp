/*
 * Turns four random draws into a bubble's radius and its centre at two moments, the second taken
 * from the offsets' K_end and D_end. Both placement functions advance the caller's generator, so a
 * bubble's place depends on how many were placed before it. The look variant adds LookDraw values,
 * which depend only on seed, bubble number and salt, then either projects as the plain one does or
 * hands the centre to PlaceInRegion.
 */
#include "simulation/bubble_placement.h"

#include <algorithm>
#include <cmath>

namespace spumora {

namespace {

constexpr double kPi = 3.141592653589793;

}  // namespace

// The result runs from -H to H, and v = 0 lands on -H. With H = 100, 250 leaves 50 and gives -50;
// -30 becomes 170 and gives 70. H must not be 0.
double WrapIntoBand(double v, double H) {
  const double band = 2.0 * H;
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
  // Perspective scale: 1 at z = 0, 2/3 at z = Ws.
  const double W = (2.0 * Ws) / (z + 2.0 * Ws);

  const FrameOffsets& o = field.offsets;
  const double xw = x0 + field.amplitude * cos(o.K + phi);
  const double xw_end = x0 + field.amplitude * cos(o.K_end + phi);
  const double y = WrapIntoBand(y0 + o.D, field.Hs);

  BubblePlacement p{};
  p.xc = W * xw + field.U;
  p.yc = W * y + field.V;
  p.xe = W * xw_end + field.U;
  // The end is not wrapped again; otherwise a bubble crossing the band's edge would get a path
  // spanning the whole band.
  p.ye = W * (y + o.D_end - o.D) + field.V;
  p.r = W * field.size8;
  if (p.r > kMaxBubbleRadius) p.r = kMaxBubbleRadius;
  return p;
}

double LookDraw(uint32_t seed, int32_t k, uint32_t salt) {
  // splitmix64's finaliser over the three packed into one word.
  uint64_t z = (uint64_t{seed} << 32) ^ (uint64_t(uint32_t(k)) << 4) ^ salt;
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 53 bits fill a double exactly, giving -1 up to but excluding 1.
  return double(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

namespace {

// LookDraw leaves four bits below k for these; renumbering them changes every look-varied field.
enum : uint32_t { kSaltHomeX, kSaltHomeY, kSaltSize, kSaltAmplitude, kSaltPhase };

// The largest share a bubble's radius grows or shrinks at Size Variation 1.
constexpr double kSizeSpread = 0.75;

// The centre inside the emitter region: the home across the region's width less the wobble's
// swing, the rise (with the depth's parallax) wrapped within its height.
void PlaceInRegion(const BubbleField& field, const FieldVariation& look, double u1, double u2,
                   double W, double amplitude, double phi, double (*cos)(double),
                   BubblePlacement& p) {
  const double left = field.U - 0.5 * field.Ws + look.left * field.Ws;
  const double top = field.V - 0.5 * field.Hs + look.top * field.Hs;
  const double width = (look.right - look.left) * field.Ws;
  const double height = (look.bottom - look.top) * field.Hs;
  const double swing = std::clamp(amplitude, -0.5 * width, 0.5 * width);
  // With width 200 and swing 30, homes span left + 30 to left + 170 as u1 goes from -1 to 1.
  const double home = left + std::fabs(swing) + 0.5 * (u1 + 1.0) * (width - 2.0 * std::fabs(swing));
  const FrameOffsets& o = field.offsets;
  const double half = 0.5 * height;
  const double y = half > 0.0 ? WrapIntoBand(u2 * half + W * o.D, half) : 0.0;
  p.xc = home + swing * cos(o.K + phi);
  p.yc = top + half + y;
  p.xe = home + swing * cos(o.K_end + phi);
  p.ye = p.yc + W * (o.D_end - o.D);
}

}  // namespace

BubblePlacement PlaceBubbleWithLook(BubbleRng& rng, int32_t k, const BubbleField& field,
                                    const FieldVariation& look, double (*cos)(double)) {
  double u1 = rng.Uniform();
  double u2 = rng.Uniform();
  const double u3 = rng.Uniform();
  const double u4 = rng.Uniform();
  const uint32_t seed = look.seed;
  // The generator's draws are taken even when replaced, so depth and base phase stay the same
  // under any seed.
  if (seed != 0) {
    u1 = LookDraw(seed, k, kSaltHomeX);
    u2 = LookDraw(seed, k, kSaltHomeY);
  }
  const double Ws = field.Ws;
  const double z = u3 * Ws;
  const double W = (2.0 * Ws) / (z + 2.0 * Ws);
  const double amplitude =
      field.amplitude * (1.0 + look.wobble * LookDraw(seed, k, kSaltAmplitude));
  const double phi = u4 * kPi + look.wobble * kPi * LookDraw(seed, k, kSaltPhase);
  const double size = 1.0 + look.size * kSizeSpread * LookDraw(seed, k, kSaltSize);

  BubblePlacement p{};
  p.r = std::min(W * field.size8 * size, kMaxBubbleRadius);
  if (!look.whole_layer()) {
    PlaceInRegion(field, look, u1, u2, W, amplitude, phi, cos, p);
    return p;
  }
  const FrameOffsets& o = field.offsets;
  const double x0 = u1 * Ws;
  const double y = WrapIntoBand(u2 * field.Hs + o.D, field.Hs);
  p.xc = W * (x0 + amplitude * cos(o.K + phi)) + field.U;
  p.yc = W * y + field.V;
  p.xe = W * (x0 + amplitude * cos(o.K_end + phi)) + field.U;
  p.ye = W * (y + o.D_end - o.D) + field.V;
  return p;
}

}  // namespace spumora
