#include "minihost/area_table_cache.h"

#include <mutex>

#include "minihost/world.h"

namespace minihost {
namespace {

// The last table this thread used, so that repeated samples of one world take no lock. Keyed,
// like the host's registry, by the pixels and their layout, so copies of a world's record share
// it. It holds the table weakly: the world's cache is the table's only lasting owner, so the
// entry expires when the world goes or its pixels are declared changed, and a new world that
// happens to reuse the same memory cannot be served the old table.
template <class Sum>
struct LastTable {
  const void* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowbytes = 0;
  std::weak_ptr<const AreaTable<Sum>> table;

  bool Describes(const PF_EffectWorld& world) const {
    return data == world.data && width == world.width && height == world.height &&
           rowbytes == world.rowbytes;
  }
};

}  // namespace

template <class Pixel>
std::shared_ptr<const AreaTable<SumOf<Pixel>>> SharedAreaTable(const PF_EffectWorld& world) {
  using Table = AreaTable<SumOf<Pixel>>;
  thread_local LastTable<SumOf<Pixel>> last;
  if (last.Describes(world)) {
    if (std::shared_ptr<const Table> table = last.table.lock()) return table;
  }

  const World* owner = World::Find(&world);
  if (!owner) return nullptr;
  SamplerCache& cache = owner->sampler_cache();
  std::shared_ptr<const Table> table;
  {
    std::lock_guard lock(cache.mutex);
    if (!cache.table) cache.table = std::make_shared<const Table>(BuildAreaTable<Pixel>(world));
    table = std::static_pointer_cast<const Table>(cache.table);
  }
  last = LastTable<SumOf<Pixel>>{world.data, world.width, world.height, world.rowbytes, table};
  return table;
}

template std::shared_ptr<const AreaTable<SumOf<PF_Pixel>>> SharedAreaTable<PF_Pixel>(const PF_EffectWorld&);
template std::shared_ptr<const AreaTable<SumOf<PF_Pixel16>>> SharedAreaTable<PF_Pixel16>(const PF_EffectWorld&);
template std::shared_ptr<const AreaTable<SumOf<PF_PixelFloat>>> SharedAreaTable<PF_PixelFloat>(const PF_EffectWorld&);

}  // namespace minihost
