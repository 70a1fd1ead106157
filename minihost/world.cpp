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
// layer inside a parameter definition, for one) still leads to the world.
struct Registry {
  std::shared_mutex mutex;
  std::unordered_map<const void*, const World*> worlds;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

// Keeps the world's entry in the registry for as long as the world lives; moving a World moves
// this along, and the entry is re-pointed to the new owner.
struct World::Registration {
  const void* key;
  explicit Registration(const void* k, const World* owner) : key(k) { Point(owner); }
  void Point(const World* owner) {
    std::unique_lock lock(TheRegistry().mutex);
    TheRegistry().worlds[key] = owner;
  }
  ~Registration() {
    std::unique_lock lock(TheRegistry().mutex);
    TheRegistry().worlds.erase(key);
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
      sampler_cache_(std::make_unique<SamplerCache>()) {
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
  storage_.assign(has_pixels ? rowbytes * h : 1, kPaddingPattern);
  for (size_t y = 0; has_pixels && y < h; ++y)
    std::memset(&storage_[y * rowbytes], 0, w * BytesPerPixel(depth));
  pf_->world_flags = depth == Depth::k16   ? PF_WorldFlag_DEEP
                     : depth == Depth::k32 ? kFloatWorldFlag
                                           : 0;
  pf_->data = storage_.data();
  pf_->rowbytes = int32_t(rowbytes);
  pf_->width = width;
  pf_->height = height;
  pf_->origin_x = origin_x;
  pf_->origin_y = origin_y;
  registration_ = std::make_unique<Registration>(pf_->data, this);
}

World::World(World&& other) noexcept { *this = std::move(other); }

World& World::operator=(World&& other) noexcept {
  registration_.reset();
  depth_ = other.depth_;
  pf_ = std::move(other.pf_);
  storage_ = std::move(other.storage_);
  sampler_cache_ = std::move(other.sampler_cache_);
  registration_ = std::move(other.registration_);
  if (registration_) registration_->Point(this);
  return *this;
}

World::~World() = default;

bool World::SamePixels(const World& other) const {
  if (depth_ != other.depth_ || width() != other.width() || height() != other.height())
    return false;
  const size_t bytes = size_t(width()) * BytesPerPixel(depth_);
  for (int32_t y = 0; y < height(); ++y) {
    if (std::memcmp(row<uint8_t>(y), other.row<uint8_t>(y), bytes) != 0) return false;
  }
  return true;
}

bool World::PaddingIntact() const {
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
  const auto found = TheRegistry().worlds.find(world->data);
  if (found == TheRegistry().worlds.end()) return nullptr;
  const PF_EffectWorld& own = found->second->pf();
  const bool same_layout =
      own.width == world->width && own.height == world->height && own.rowbytes == world->rowbytes;
  return same_layout ? found->second : nullptr;
}

}  // namespace minihost
