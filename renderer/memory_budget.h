// How many frames fit in memory at once: an estimate of what one frame in flight holds (its
// layer where each frame reads its own, the area table of a metal lens, the output world, the
// encoder's buffers and the file's bytes) and of what all frames share (a still layer and its
// table), against the memory the system has available.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "renderer/layer_source.h"
#include "renderer/render_plan.h"

struct FrameMemory {
  uint64_t shared = 0;     // bytes held once, whatever the frames in flight
  uint64_t per_frame = 0;  // bytes each frame in flight adds
};

FrameMemory EstimateFrameMemory(const RenderPlan& plan, const LayerSource& layers);

// What the process may still allocate: the system's available memory, within the process's
// control group's limit and its address-space limit where it has them; none when it cannot be
// told.
std::optional<uint64_t> AvailableMemory();

// Up to `wanted` frames, as many as fit in `available` (at least one: a single frame that does
// not fit is left to fail with the out-of-memory message, as before).
int FramesThatFit(const FrameMemory& memory, uint64_t available, int wanted);

// "1.5 GB", "800 MB".
std::string MemoryText(uint64_t bytes);
