// Worlds owned by the stand-in host, at the three depths. Rows are padded beyond width x pixel
// size so that an effect that walks rows with the wrong stride shows it. The host marks its float
// worlds with a private flag bit (kFloatWorldFlag) so that fill and the world suite know every
// world's depth; the effect never reads that bit.
//
// A world may instead show a front end's own pixels where they lie (World::ShowingRgba): RGBA in
// memory, rows in either direction (a bottom-up image has a negative rowbytes), read only. It is
// marked with another private bit (kRgbaWorldFlag). The effect reads its layer only through the
// host's samplers, which work channel by channel in memory order and put the result into the
// effect's ARGB at the end (InEffectOrder), so the effect sees the same pixels as in a copy.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/pf_interface.h"
#include "host/pf_rows.h"

namespace minihost {

enum class Depth { k8 = 8, k16 = 16, k32 = 32 };

inline constexpr int32_t kFloatWorldFlag = 1 << 30;
inline constexpr int32_t kRgbaWorldFlag = 1 << 29;
inline constexpr int32_t kRowPaddingBytes = 48;

// The one place a depth becomes a pixel type: calls `work` with a value-initialised pixel of it.
template <class Work>
decltype(auto) WithPixelType(Depth depth, Work&& work) {
  switch (depth) {
    case Depth::k16:
      return std::forward<Work>(work)(PF_Pixel16{});
    case Depth::k32:
      return std::forward<Work>(work)(PF_PixelFloat{});
    case Depth::k8:
      break;
  }
  return std::forward<Work>(work)(PF_Pixel{});
}

size_t BytesPerPixel(Depth depth);
// The widest world of a depth whose padded row still fits the records' 32-bit rowbytes.
int32_t MaxWorldWidth(Depth depth);
PF_PixelFormat PixelFormatOf(Depth depth);
// From the host's flag bits; inline, as the samplers ask it on every call.
inline Depth DepthOfWorld(const PF_EffectWorld& world) {
  if (world.world_flags & kFloatWorldFlag) return Depth::k32;
  if (world.world_flags & PF_WorldFlag_DEEP) return Depth::k16;
  return Depth::k8;
}

// Whether the world's pixels lie as RGBA in memory rather than the effect's ARGB.
inline bool HoldsRgba(const PF_EffectWorld& world) {
  return (world.world_flags & kRgbaWorldFlag) != 0;
}

// A pixel of RGBA memory read as the pixel type, which holds red in `alpha`, green in `red`,
// blue in `green` and alpha in `blue`, as the effect's ARGB pixel.
template <class Pixel>
inline Pixel ArgbOfRgba(const Pixel& p) {
  if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
    // The four bytes as one word, a byte along: one instruction.
    uint32_t word;
    std::memcpy(&word, &p, sizeof word);
    word = std::endian::native == std::endian::little ? std::rotl(word, 8) : std::rotr(word, 8);
    Pixel out;
    std::memcpy(&out, &word, sizeof out);
    return out;
  } else {
    return Pixel{p.blue, p.alpha, p.red, p.green};
  }
}

// A pixel read or worked out channel by channel in the world's memory order, as the effect's
// ARGB pixel. Every sampler ends with it.
template <class Pixel>
inline Pixel InEffectOrder(const PF_EffectWorld& world, const Pixel& in_memory_order) {
  return HoldsRgba(world) ? ArgbOfRgba(in_memory_order) : in_memory_order;
}

// Per-world storage a sampler may attach (its summed-area table), built on first use and shared
// by every thread that samples the world. When the pixels are declared changed the table stops
// being current and is rebuilt in place on next use; when the world goes, `recycle` (set with the
// table) is handed its storage for another world of the size. Both advance DroppedTables(), so a
// sampler that remembers a table's address (without owning it) can tell that it may no longer
// hold.
struct SamplerCache {
  SamplerCache() = default;
  SamplerCache(const SamplerCache&) = delete;
  SamplerCache& operator=(const SamplerCache&) = delete;
  ~SamplerCache();
  void DropTable();  // takes `mutex`

  std::mutex mutex;
  std::shared_ptr<void> table;
  bool current = false;  // the table holds the pixels' sums as they are
  void (*recycle)(std::shared_ptr<void> table) = nullptr;
};

// Where the effect drew into an output world since it said the world was clear (our drawn extent
// suite): outside these rectangles the world is transparent black, so a copy out of it writes
// zeros there without reading it, and the effect's next clear zeroes only them. Known from the
// effect's `cleared` (and in a new world, all zeros without rectangles) until anything else may
// write the pixels: a fill, or the world's record or rows handed out for writing (the non-const
// pf(), row() and at()). It outlasts the render, as the effect writes its output only after
// clearing it through the host's fill. Atomic, as threads writing the rows of a new world forget
// it at once.
struct DrawnExtent {
  std::atomic<bool> known{false};
  std::vector<PF_Rect> rects;  // in the world's pixels, clipped to it, none empty
};

// How many tables have been dropped so far, in this process.
uint64_t DroppedTables();

class World {
 public:
  World();
  // Raises std::length_error for rows of pixels wider than the records' 32-bit rowbytes can step
  // over (MaxWorldWidth); a world without pixels may reach any width.
  World(Depth depth, int32_t width, int32_t height, int32_t origin_x = 0, int32_t origin_y = 0);
  // A world showing `height` rows of `width` RGBA pixels at `depth` (8-bit or float samples, as
  // the effect's channels are) from `top_row` on, each `row_bytes` below the one before (negative
  // for bottom-up storage), without copying them. The pixels stay the caller's: they must outlive
  // the world, and the host never writes them (fill refuses the world). Raises
  // std::invalid_argument for 16 bits (whose channels differ in scale), a row that does not fit
  // `row_bytes` or a stride beyond the records' 32-bit rowbytes.
  static World ShowingRgba(Depth depth, int32_t width, int32_t height, const void* top_row,
                           ptrdiff_t row_bytes);
  World(World&& other) noexcept;
  World& operator=(World&& other) noexcept;
  ~World();

  Depth depth() const { return depth_; }
  int32_t width() const { return pf_ ? pf_->width : 0; }
  int32_t height() const { return pf_ ? pf_->height : 0; }
  bool empty() const { return !pf_; }
  // Shows a caller's pixels (ShowingRgba) rather than owning its own.
  bool read_only() const { return pf_ && storage_.empty(); }

  PF_EffectWorld& pf() {
    ForgetDrawn();
    return *pf_;
  }
  const PF_EffectWorld& pf() const { return *pf_; }
  // The record handed to the effect as its render's output. Unlike pf() it keeps the drawn
  // extent: the effect's first write is its clear through the host's fill, which forgets it.
  PF_EffectWorld& EffectOutput() { return *pf_; }

  template <class Pixel>
  Pixel* row(int32_t y) {
    ForgetDrawn();
    return pf::Row<Pixel>(*pf_, y);
  }
  template <class Pixel>
  const Pixel* row(int32_t y) const {
    return pf::Row<Pixel>(std::as_const(*pf_), y);
  }
  template <class Pixel>
  Pixel& at(int32_t x, int32_t y) {
    return row<Pixel>(y)[x];  // row() forgets the drawn extent
  }
  template <class Pixel>
  const Pixel& at(int32_t x, int32_t y) const {
    return row<Pixel>(y)[x];
  }

  // Byte-for-byte equality of the pixels (row padding excluded); worlds of different channel
  // orders are never equal.
  bool SamePixels(const World& other) const;
  // Every padding byte still holds the fill pattern the world was created with.
  bool PaddingIntact() const;
  // Call after writing pixels directly, so samplers rebuild what they derived from them.
  void MarkPixelsChanged();

  // The world that owns `world`'s pixels (the record itself or a copy of it), or null when the
  // host did not create them.
  static const World* Find(const PF_EffectWorld* world);
  SamplerCache& sampler_cache() const { return *sampler_cache_; }
  // The record the drawn extent suite keeps (a world showing a caller's rows has none).
  DrawnExtent* drawn_extent() const { return drawn_.get(); }
  // The rectangles outside which the pixels are transparent black, or null when unknown.
  const std::vector<PF_Rect>* DrawnRects() const {
    return drawn_ && drawn_->known ? &drawn_->rects : nullptr;
  }
  // Writes only when there is something to forget, so threads that merely read a world through
  // the non-const accessors do not race on the record.
  void ForgetDrawn() const {
    if (drawn_ && drawn_->known.load(std::memory_order_relaxed))
      drawn_->known.store(false, std::memory_order_relaxed);
  }

 private:
  struct Registration;
  Depth depth_ = Depth::k8;
  std::unique_ptr<PF_EffectWorld> pf_;
  std::vector<uint8_t> storage_;
  std::unique_ptr<SamplerCache> sampler_cache_;
  std::unique_ptr<DrawnExtent> drawn_;
  std::unique_ptr<Registration> registration_;
};

}  // namespace minihost
