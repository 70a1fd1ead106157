// One bubble of the frame: its home position, depth and phase from four generator steps, moved
// by the frame's rise and wobble and placed in perspective, relative to the output world. The
// symbols (Ws, Hs, U, V, D, K, size8, W, ...) are explained in this folder's README.md.
#pragma once

#include "host/pf_records.h"
#include "simulation/bubble_rng.h"
#include "simulation/frame_offsets.h"

namespace spumora {

// What every bubble of one frame shares.
struct BubbleField {
  double amplitude;
  double size8;
  FrameOffsets offsets;
  double U;  // layer centre relative to the output world
  double V;
  double Ws;  // layer extent in layer space
  double Hs;
};

struct BubblePlacement {
  double r;   // radius, at most kMaxBubbleRadius
  double xc;  // centre at the frame time
  double yc;
  double xe;  // centre at the end of the shutter
  double ye;
};

// The largest radius drawn, in layer-space units. It holds the nearest bubbles of a large Bubble
// Size (which would reach 800 units) and so bounds the pixels of one bubble. Fixed with the look;
// raising it changes the frames with large bubbles, and their cost, which grows with the area.
// The metal blur radius (raster/metal_radii.h) stays below its own cap while this one holds.
inline constexpr double kMaxBubbleRadius = 320.0;

// Takes exactly four steps of `rng`. `cos` is the host's, so that the wobble matches the host's
// own arithmetic.
BubblePlacement PlaceBubble(BubbleRng& rng, const BubbleField& field, double (*cos)(double));

// v wrapped into [-H, H): every bubble cycles through a band 2H tall.
double WrapIntoBand(double v, double H);

}  // namespace spumora
