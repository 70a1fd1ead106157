#include "minihost/area_table_cache.h"

#include <memory>
#include <mutex>
#include <type_traits>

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
  if (!cache.table) cache.table = std::make_shared<const Table>(BuildAreaTable<Pixel>(world));
  last = LastTable<TableSumOf<Pixel>>{
      world.data,     world.width,     world.height,
      world.rowbytes, DroppedTables(), static_cast<const Table*>(cache.table.get())};
  return last.table;
}

template const AreaTable<TableSumOf<PF_Pixel>>* SharedAreaTable<PF_Pixel>(const PF_EffectWorld&);
template const AreaTable<TableSumOf<PF_Pixel16>>* SharedAreaTable<PF_Pixel16>(
    const PF_EffectWorld&);
template const AreaTable<TableSumOf<PF_PixelFloat>>* SharedAreaTable<PF_PixelFloat>(
    const PF_EffectWorld&);

}  // namespace minihost
