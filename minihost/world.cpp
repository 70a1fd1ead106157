#include "minihost/world.h"

#include <atomic>
#include <cstring>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>

namespace minihost {
namespace {

constexpr uint8_t kPaddingPattern = 0xA5;

std::atomic<uint64_t> dropped_tables{0};

// Keyed by the pixel address rather than the record, so that a copy of a world's record (the
// layer inside a parameter definition, for one) still leads to the world. Several worlds may show
// the same pixels (two front-end renders of one host image), each with an entry of its own; a
// record that is not a world's own is taken for the latest of them, whose table is the one made
// of the pixels as they are.
struct Entry {
  const World* world;
  uint64_t serial;
};

struct Registry {
  std::shared_mutex mutex;
  std::unordered_multimap<const void*, Entry> worlds;
  uint64_t next_serial = 0;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

// Keeps the world's entry in the registry for as long as the world lives; moving a World moves
// this along, and the entry is re-pointed to the new owner. Only the world's own entry is touched.
struct World::Registration {
  const void* key;
  const World* owner;
  Registration(const void* k, const World* o) : key(k), owner(o) {
    std::unique_lock lock(TheRegistry().mutex);
    TheRegistry().worlds.emplace(key, Entry{owner, TheRegistry().next_serial++});
  }
  void Point(const World* new_owner) {
    std::unique_lock lock(TheRegistry().mutex);
    if (auto entry = Own(); entry != TheRegistry().worlds.end()) entry->second.world = new_owner;
    owner = new_owner;
  }
  ~Registration() {
    std::unique_lock lock(TheRegistry().mutex);
    if (auto entry = Own(); entry != TheRegistry().worlds.end()) TheRegistry().worlds.erase(entry);
  }

 private:
  // Under the registry's lock.
  std::unordered_multimap<const void*, Entry>::iterator Own() const {
    auto [first, last] = TheRegistry().worlds.equal_range(key);
    for (; first != last; ++first) {
      if (first->second.world == owner) return first;
    }
    return TheRegistry().worlds.end();
  }
};

size_t BytesPerPixel(Depth depth) {
  return WithPixelType(depth, [](auto pixel) { return sizeof pixel; });
}

int32_t MaxWorldWidth(Depth depth) {
  return int32_t((size_t(INT32_MAX) - kRowPaddingBytes) / BytesPerPixel(depth));
}

PF_PixelFormat PixelFormatOf(Depth depth) {
  return WithPixelType(depth, [](auto pixel) -> PF_PixelFormat {
    using Pixel = decltype(pixel);
    if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) return PF_PixelFormat_ARGB128;
    if constexpr (std::is_same_v<Pixel, PF_Pixel16>) return PF_PixelFormat_ARGB64;
    return PF_PixelFormat_ARGB32;
  });
}

World::World() = default;

World::World(Depth depth, int32_t width, int32_t height, int32_t origin_x, int32_t origin_y)
    : depth_(depth),
      pf_(std::make_unique<PF_EffectWorld>()),
      sampler_cache_(std::make_unique<SamplerCache>()),
      drawn_(std::make_unique<DrawnExtent>()) {
  const size_t w = size_t(width > 0 ? width : 0);
  const size_t h = size_t(height > 0 ? height : 0);
  // A world without pixels holds no rows, however far its empty extent reaches.
  const bool has_pixels = w > 0 && h > 0;
  if (has_pixels && width > MaxWorldWidth(depth)) {
    // A truncated rowbytes would send the effect's row steps outside the storage.
    throw std::length_error("a world " + std::to_string(width) + " pixels wide at " +
                            std::to_string(int(depth)) +
                            " bits is wider than a host world can be (" +
                            std::to_string(MaxWorldWidth(depth)) + " pixels)");
  }
  const size_t rowbytes = has_pixels ? w * BytesPerPixel(depth) + kRowPaddingBytes : 0;
  // One pass over the storage: zeros, then each row's padding marked, rather than the whole
  // storage marked and each row's pixels zeroed over it (a 1080p float world is 33 MB).
  storage_.assign(has_pixels ? rowbytes * h : 1, 0);
  const size_t row_pixel_bytes = w * BytesPerPixel(depth);
  if (!has_pixels) storage_[0] = kPaddingPattern;
  for (size_t y = 0; has_pixels && y < h; ++y)
    std::memset(&storage_[y * rowbytes + row_pixel_bytes], kPaddingPattern,
                size_t(kRowPaddingBytes));
  pf_->world_flags = depth == Depth::k16   ? PF_WorldFlag_DEEP
                     : depth == Depth::k32 ? kFloatWorldFlag
                                           : 0;
  pf_->data = storage_.data();
  pf_->rowbytes = int32_t(rowbytes);
  pf_->width = width;
  pf_->height = height;
  pf_->origin_x = origin_x;
  pf_->origin_y = origin_y;
  drawn_->known = true;  // all zeros, nothing drawn
  registration_ = std::make_unique<Registration>(pf_->data, this);
}

World World::ShowingRgba(Depth depth, int32_t width, int32_t height, const void* top_row,
                         ptrdiff_t row_bytes) {
  if (depth == Depth::k16)
    throw std::invalid_argument("a world shows 8-bit or float RGBA rows in place, not 16-bit ones");
  const int64_t row_length = int64_t{width} * int64_t(BytesPerPixel(depth));
  const bool has_pixels = width > 0 && height > 0;
  if (has_pixels && (!top_row || row_bytes > INT32_MAX || row_bytes < -INT32_MAX ||
                     (height > 1 && (row_bytes < 0 ? -row_bytes : row_bytes) < row_length))) {
    throw std::invalid_argument("RGBA rows of " + std::to_string(width) + " pixels " +
                                std::to_string(row_bytes) +
                                " bytes apart cannot be shown as a world (rows must not overlap, "
                                "and be at most 2^31 - 1 bytes apart)");
  }
  World world;
  world.depth_ = depth;
  world.pf_ = std::make_unique<PF_EffectWorld>();
  world.sampler_cache_ = std::make_unique<SamplerCache>();
  world.pf_->world_flags = kRgbaWorldFlag | (depth == Depth::k32 ? kFloatWorldFlag : 0);
  world.pf_->data = has_pixels ? const_cast<void*>(top_row) : nullptr;
  world.pf_->rowbytes = has_pixels ? int32_t(row_bytes) : 0;
  world.pf_->width = width;
  world.pf_->height = height;
  if (has_pixels) world.registration_ = std::make_unique<Registration>(world.pf_->data, &world);
  return world;
}

World::World(World&& other) noexcept { *this = std::move(other); }

World& World::operator=(World&& other) noexcept {
  registration_.reset();
  depth_ = other.depth_;
  pf_ = std::move(other.pf_);
  storage_ = std::move(other.storage_);
  sampler_cache_ = std::move(other.sampler_cache_);
  drawn_ = std::move(other.drawn_);
  registration_ = std::move(other.registration_);
  if (registration_) registration_->Point(this);
  return *this;
}

World::~World() = default;

bool World::SamePixels(const World& other) const {
  if (depth_ != other.depth_ || HoldsRgba(pf()) != HoldsRgba(other.pf()) ||
      width() != other.width() || height() != other.height())
    return false;
  const size_t bytes = size_t(width()) * BytesPerPixel(depth_);
  for (int32_t y = 0; y < height(); ++y) {
    if (std::memcmp(row<uint8_t>(y), other.row<uint8_t>(y), bytes) != 0) return false;
  }
  return true;
}

bool World::PaddingIntact() const {
  if (read_only()) return true;  // the caller's rows, whose padding is not the host's
  const size_t bytes = size_t(width()) * BytesPerPixel(depth_);
  for (int32_t y = 0; y < height(); ++y) {
    const uint8_t* r = row<uint8_t>(y);
    for (size_t i = bytes; i < size_t(pf_->rowbytes); ++i) {
      if (r[i] != kPaddingPattern) return false;
    }
  }
  return true;
}

uint64_t DroppedTables() { return dropped_tables.load(std::memory_order_acquire); }

// The count moves before the table changes, so whoever sees the old count still sees the table
// as it was.
void SamplerCache::DropTable() {
  std::lock_guard lock(mutex);
  if (!table || !current) return;
  dropped_tables.fetch_add(1, std::memory_order_acq_rel);
  current = false;
}

SamplerCache::~SamplerCache() {
  if (!table) return;
  dropped_tables.fetch_add(1, std::memory_order_acq_rel);
  if (recycle) recycle(std::move(table));
}

void World::MarkPixelsChanged() {
  if (sampler_cache_) sampler_cache_->DropTable();
}

const World* World::Find(const PF_EffectWorld* world) {
  if (!world) return nullptr;
  std::shared_lock lock(TheRegistry().mutex);
  auto [first, last] = TheRegistry().worlds.equal_range(world->data);
  const Entry* latest = nullptr;
  for (; first != last; ++first) {
    const Entry& entry = first->second;
    const PF_EffectWorld& own = entry.world->pf();
    if (own.width != world->width || own.height != world->height ||
        own.rowbytes != world->rowbytes || own.world_flags != world->world_flags)
      continue;
    if (&own == world) return entry.world;
    if (!latest || entry.serial > latest->serial) latest = &entry;
  }
  if (latest) return latest->world;
  return nullptr;
}

}  // namespace minihost
