// One frame's pixel work split into row bands on our own threads, for hosts that give one render
// call at a time. Each row of a copy depends only on its own pixels, so the bands give the bytes
// of one pass whatever their number. The effect's own render stays one call: it places bubbles
// from the output's top-left corner, so a band starting inside the frame would need the whole
// frame above it drawn too, and would cost as much as the frame.
#pragma once

#include <cstdint>
#include <functional>

#include "bridge/pixel_rows.h"
#include "minihost/world.h"

namespace spumora::bridge {

// Rows top to bottom (exclusive).
struct RowBand {
  int32_t top = 0;
  int32_t bottom = 0;
};

// A band holds at least this many pixels: below it a thread costs more than it saves.
inline constexpr int64_t kMinBandPixels = int64_t{1} << 18;
// Copies are bound by memory long before every core is busy.
inline constexpr int32_t kMaxBands = 8;

// The bands for a frame of this size: one for small frames, else one per kMinBandPixels up to
// the machine's threads (`hardware_threads`, 0 when unknown), kMaxBands and the rows.
int32_t BandCountFor(int64_t width, int64_t height, unsigned hardware_threads);
// Band `band` of `bands` over `rows` rows: as even as whole rows allow, in order, covering all.
RowBand BandOf(int32_t rows, int32_t band, int32_t bands);

// Runs work(band) over `bands` bands of `rows` rows, on the calling thread and threads kept for
// bands (up to kMaxBands - 1, started on first use), each band once; returns when all are done,
// rethrowing the first band's exception that any band raised. Safe from several threads at once.
// Windows builds run every band on the calling thread (see row_bands.cpp).
void ForEachBand(int32_t rows, int32_t bands, const std::function<void(const RowBand&)>& work);

// The bands a copy of `view` is given of the `bands` offered: one where it only moves bytes
// (8-bit RGBA of straight colour, bound by memory: more threads only added their hand-over,
// BM_Ofx/liquid/8 1.6 ms on one band, 1.7 to 2.0 in seven), else `bands`.
int32_t CopyBands(const PixelView& view, int32_t bands);
// CopyIntoWorld and CopyFromWorld, in CopyBands(view, bands) row bands.
void CopyIntoWorldInBands(const PixelView& source, minihost::World& world, int32_t bands);
void CopyFromWorldInBands(const minihost::World& world, int32_t left, int32_t top,
                          const PixelView& target, int32_t bands);

}  // namespace spumora::bridge
