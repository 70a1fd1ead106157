#include "minihost/sampling/area_table_cache.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "minihost/world.h"

namespace minihost {
namespace {

// The last table this thread used, so that repeated samples of one world take no lock and write
// no shared counter. Keyed, like the host's registry, by the pixels and their layout, so copies
// of a world's record share it. The world's cache is the table's only owner; the entry holds the
// count of dropped tables from when it was taken, so it expires when any table is dropped (the
// world gone, its pixels declared changed), and a new world that happens to reuse the same memory
// cannot be served the old table.
//
// Trivially destructible on purpose: where thread-local storage is emulated (mingw-w64), the
// destructors of thread-locals run after the thread's storage is freed.
template <class Sum>
struct LastTable {
  const void* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowbytes = 0;
  uint64_t dropped_tables = 0;
  const AreaTable<Sum>* table = nullptr;

  bool Serves(const PF_EffectWorld& world) const {
    return table && data == world.data && width == world.width && height == world.height &&
           rowbytes == world.rowbytes && dropped_tables == DroppedTables();
  }
};

// Tables of worlds that are gone, kept for the next world of their size (a plate sequence reads a
// new world every frame): a build that takes one writes no fresh memory. A build that finds none
// of its size lets all of them go, so the spares never hold more tables than were alive at once,
// and at most one per core stays.
template <class Pixel>
class SpareTables {
  using Table = AreaTable<TableSumOf<Pixel>>;

 public:
  static SpareTables& Get() {
    static SpareTables* const spares = new SpareTables;  // never destroyed: worlds may outlive it
    return *spares;
  }

  static void Keep(std::shared_ptr<void> table) { Get().Add(std::move(table)); }

  std::shared_ptr<void> Take(int32_t width, int32_t height) {
    std::lock_guard lock(mutex_);
    for (auto spare = tables_.begin(); spare != tables_.end(); ++spare) {
      const auto* table = static_cast<const Table*>(spare->get());
      if (table->width() == width && table->height() == height) {
        std::shared_ptr<void> taken = std::move(*spare);
        tables_.erase(spare);
        return taken;
      }
    }
    tables_.clear();
    return nullptr;
  }

 private:
  void Add(std::shared_ptr<void> table) {
    std::lock_guard lock(mutex_);
    if (tables_.size() < std::max(1u, std::thread::hardware_concurrency()))
      tables_.push_back(std::move(table));
  }

  std::mutex mutex_;
  std::vector<std::shared_ptr<void>> tables_;  // each a Table
};

// The world's table as its pixels are now: the current one, the one it had rebuilt in place, or
// a spare or new one filled. Called under the cache's lock.
template <class Pixel>
const AreaTable<TableSumOf<Pixel>>* CurrentTable(const PF_EffectWorld& world, SamplerCache& cache) {
  using Sum = TableSumOf<Pixel>;
  using Table = AreaTable<Sum>;
  if (cache.table && cache.current) return static_cast<const Table*>(cache.table.get());
  const auto fits = [&world](const std::shared_ptr<void>& table) {
    const auto* t = static_cast<const Table*>(table.get());
    return t && t->width() == world.width && t->height() == world.height;
  };
  if (!fits(cache.table)) {
    cache.table.reset();
    cache.table = SpareTables<Pixel>::Get().Take(world.width, world.height);
    if (!cache.table)
      cache.table = std::make_shared<Table>(world.width, world.height, kLargestChannel<Pixel>);
    cache.recycle = SpareTables<Pixel>::Keep;
  }
  FillAreaTable<Pixel>(world, *static_cast<Table*>(cache.table.get()));
  cache.current = true;
  return static_cast<const Table*>(cache.table.get());
}

}  // namespace

template <class Pixel>
const AreaTable<TableSumOf<Pixel>>* SharedAreaTable(const PF_EffectWorld& world) {
  using Table = AreaTable<TableSumOf<Pixel>>;
  static_assert(std::is_trivially_destructible_v<LastTable<TableSumOf<Pixel>>>);
  thread_local LastTable<TableSumOf<Pixel>> last;
  if (last.Serves(world)) return last.table;

  const World* owner = World::Find(&world);
  if (!owner) return nullptr;
  SamplerCache& cache = owner->sampler_cache();
  std::lock_guard lock(cache.mutex);
  const Table* table = CurrentTable<Pixel>(world, cache);
  last = LastTable<TableSumOf<Pixel>>{world.data,     world.width,     world.height,
                                      world.rowbytes, DroppedTables(), table};
  return table;
}

template const AreaTable<TableSumOf<PF_Pixel>>* SharedAreaTable<PF_Pixel>(const PF_EffectWorld&);
template const AreaTable<TableSumOf<PF_Pixel16>>* SharedAreaTable<PF_Pixel16>(
    const PF_EffectWorld&);
template const AreaTable<TableSumOf<PF_PixelFloat>>* SharedAreaTable<PF_PixelFloat>(
    const PF_EffectWorld&);

}  // namespace minihost
