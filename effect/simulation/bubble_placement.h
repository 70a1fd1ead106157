// One bubble of the frame: its home position, depth and phase from four generator steps, moved
// by the frame's rise and wobble and placed in perspective, relative to the output world. The
// symbols (Ws, Hs, U, V, D, K, size8, W, ...) are explained in this folder's README.md.
#pragma once

#include <cstdint>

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

// The look suite's changes to the field (see this folder's README.md): another seed for the
// homes, each bubble's own size and wobble draws, and a region of the layer to rise in.
struct FieldVariation {
  uint32_t seed;  // 0: the field's own homes
  double size;    // 0 to 1
  double wobble;  // 0 to 1
  double left;    // the emitter region, fractions of the layer, left < right, top < bottom
  double top;
  double right;
  double bottom;

  bool whole_layer() const { return left == 0.0 && top == 0.0 && right == 1.0 && bottom == 1.0; }
};

// Draw `salt` of bubble k under `seed`, in [-1, 1): a hash of the three, so every bubble's draws
// are its own whatever else the frame holds, and the field's own stream is left untouched.
double LookDraw(uint32_t seed, int32_t k, uint32_t salt);

// Takes exactly four steps of `rng`. `cos` is the host's, so that the wobble matches the host's
// own arithmetic.
BubblePlacement PlaceBubble(BubbleRng& rng, const BubbleField& field, double (*cos)(double));

// PlaceBubble with the variation applied to bubble k (1 onwards); still four steps of `rng`.
BubblePlacement PlaceBubbleWithLook(BubbleRng& rng, int32_t k, const BubbleField& field,
                                    const FieldVariation& look, double (*cos)(double));

// v wrapped into [-H, H): every bubble cycles through a band 2H tall.
double WrapIntoBand(double v, double H);

}  // namespace spumora
