// Worlds owned by the stand-in host, at the three depths. Rows are padded beyond width x pixel
// size so that an effect that walks rows with the wrong stride shows it. The host marks its float
// worlds with a private flag bit (kFloatWorldFlag) so that fill and the world suite know every
// world's depth; the effect never reads that bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "host/pf_interface.h"
#include "host/pf_rows.h"

namespace minihost {

enum class Depth { k8 = 8, k16 = 16, k32 = 32 };

inline constexpr int32_t kFloatWorldFlag = 1 << 30;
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

// How many tables have been dropped so far, in this process.
uint64_t DroppedTables();

class World {
 public:
  World();
  // Raises std::length_error for rows of pixels wider than the records' 32-bit rowbytes can step
  // over (MaxWorldWidth); a world without pixels may reach any width.
  World(Depth depth, int32_t width, int32_t height, int32_t origin_x = 0, int32_t origin_y = 0);
  World(World&& other) noexcept;
  World& operator=(World&& other) noexcept;
  ~World();

  Depth depth() const { return depth_; }
  int32_t width() const { return pf_ ? pf_->width : 0; }
  int32_t height() const { return pf_ ? pf_->height : 0; }
  bool empty() const { return !pf_; }

  PF_EffectWorld& pf() { return *pf_; }
  const PF_EffectWorld& pf() const { return *pf_; }

  template <class Pixel>
  Pixel* row(int32_t y) {
    return pf::Row<Pixel>(*pf_, y);
  }
  template <class Pixel>
  const Pixel* row(int32_t y) const {
    return pf::Row<Pixel>(std::as_const(*pf_), y);
  }
  template <class Pixel>
  Pixel& at(int32_t x, int32_t y) {
    return row<Pixel>(y)[x];
  }
  template <class Pixel>
  const Pixel& at(int32_t x, int32_t y) const {
    return row<Pixel>(y)[x];
  }

  // Byte-for-byte equality of the pixels (row padding excluded).
  bool SamePixels(const World& other) const;
  // Every padding byte still holds the fill pattern the world was created with.
  bool PaddingIntact() const;
  // Call after writing pixels directly, so samplers rebuild what they derived from them.
  void MarkPixelsChanged();

  // The world that owns `world`'s pixels (the record itself or a copy of it), or null when the
  // host did not create them.
  static const World* Find(const PF_EffectWorld* world);
  SamplerCache& sampler_cache() const { return *sampler_cache_; }

 private:
  struct Registration;
  Depth depth_ = Depth::k8;
  std::unique_ptr<PF_EffectWorld> pf_;
  std::vector<uint8_t> storage_;
  std::unique_ptr<SamplerCache> sampler_cache_;
  std::unique_ptr<Registration> registration_;
};

}  // namespace minihost
