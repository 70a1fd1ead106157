// One render as a host may ask for it, decoded from fuzzer bytes: the layer, every in-data value
// the effect reads, the controls, the cache it finds, the request, a progress answer and a host
// refusal. Values come from their legal ranges, with their edges drawn far more often than
// chance would, and the work is bounded so that each input renders in well under a second.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <optional>

#include "cache/sequence_cache.h"
#include "minihost/faults.h"
#include "minihost/host.h"
#include "minihost/world.h"

namespace fuzz {

struct LayerShape {
  minihost::Depth depth = minihost::Depth::k8;
  int32_t width = 0;
  int32_t height = 0;
  int32_t origin_x = 0;
  int32_t origin_y = 0;
  uint32_t pattern_seed = 0;
  bool float_specials = false;  // NaN, infinities, negative and huge channels in a float layer
};

// Controls 1 to 7 in registration order; the two integrated ones may change over time.
struct Controls {
  std::array<minihost::ParamValue, 7> values;
};

struct RenderCase {
  LayerShape layer;
  minihost::RenderSettings settings;
  Controls controls;
  std::optional<spumora::BubbleCache> cache;  // what the instance's record holds before the frame
  int32_t stop_at_progress = 0;               // the nth progress call answers stop; 0: never
  std::optional<minihost::FaultPlan> fault;
  bool render_next_frame = false;  // a second frame one layer frame later, through the cache
};

RenderCase DecodeRenderCase(FuzzedDataProvider& data);

// The layer's pixels: a pattern generated from pattern_seed, at the layer's depth.
minihost::World MakeLayer(const LayerShape& shape);

}  // namespace fuzz
