// What the rasteriser is told about the bubbles it draws: each copy's place, size and opacity,
// the frame's look, and the worlds and suites of the render call.
#pragma once

#include "host/pf_records.h"
#include "host/suite_cache.h"
#include "params/params.h"

namespace spumora {

// One copy of a bubble: the bubble itself, or one of its motion-blur copies.
struct BubbleCopy {
  double r;   // radius, layer space
  double xc;  // centre, layer space, from the output world's top-left corner
  double yc;
  double alpha_scale;  // 1, or a motion-blur copy's share of the bubble's opacity
};

struct LookShading;

// How every bubble of one frame looks: the two pop-ups' choices, and the look suite's tint and
// rim highlight where a host hands them (null otherwise, or when both are none).
struct BubbleLook {
  ReflectionType reflection;  // any choice but Liquid reflects as Metal
  ShadingType shading;        // any choice outside None to Fade Outwards shades as None
  const LookShading* extra = nullptr;

  bool liquid() const { return reflection == kReflectionLiquid; }
};

// What every bubble of one render call reads from and draws into. The depth's sampling suite is
// taken from `suites` when the first bubble reaches the output.
struct BubbleCanvas {
  SuiteCache& suites;
  PF_ProgPtr effect_ref;
  const PF_EffectWorld& input;
  PF_EffectWorld& output;
  // Told each bubble's rectangle before it is drawn, where the host offers it.
  const SpumoraDrawnExtentSuite1* drawn_extent = nullptr;
};

}  // namespace spumora
