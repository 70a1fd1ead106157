#include "minihost/world_fill.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/pf_rect.h"
#include "host/pf_rows.h"
#include "minihost/world.h"

namespace minihost {
namespace {

constexpr PF_Pixel kTransparentBlack{0, 0, 0, 0};

// The 8-bit fill colour at the depth of the second argument's type.
PF_Pixel ColourAs(const PF_Pixel& c, PF_Pixel) { return c; }

PF_Pixel16 ColourAs(const PF_Pixel& c, PF_Pixel16) {
  auto channel = [](uint8_t v) { return uint16_t((uint32_t(v) * 32768u + 127u) / 255u); };
  return {channel(c.alpha), channel(c.red), channel(c.green), channel(c.blue)};
}

PF_PixelFloat ColourAs(const PF_Pixel& c, PF_PixelFloat) {
  auto channel = [](uint8_t v) { return float(v) / 255.0f; };
  return {channel(c.alpha), channel(c.red), channel(c.green), channel(c.blue)};
}

// Transparent black, the clear of every frame, is all zero bytes at each depth, so its rows are
// set as bytes.
template <class Pixel>
void FillRows(PF_EffectWorld& world, const Pixel& value, const PF_Rect& box) {
  const Pixel zero{};
  const bool all_zero = std::memcmp(&value, &zero, sizeof value) == 0;
  for (int32_t y = box.top; y < box.bottom; ++y) {
    Pixel* row = pf::Row<Pixel>(world, y);
    if (all_zero) {
      std::memset(row + box.left, 0, size_t(box.right - box.left) * sizeof(Pixel));
    } else {
      std::fill(row + box.left, row + box.right, value);
    }
  }
}

// The rectangles a clear of the whole world to transparent black must zero when they are fewer
// pixels than the world: outside its known drawn extent the world is zero already. Null when the
// whole world is filled.
const std::vector<PF_Rect>* RectsLeftToClear(const World* owner, const PF_Pixel& value,
                                             const PF_Rect& box, const PF_Rect& whole) {
  const std::vector<PF_Rect>* drawn = owner ? owner->DrawnRects() : nullptr;
  if (!drawn || std::memcmp(&value, &kTransparentBlack, sizeof value) != 0 ||
      box.left != whole.left || box.top != whole.top || box.right != whole.right ||
      box.bottom != whole.bottom)
    return nullptr;
  int64_t pixels = 0;
  for (const PF_Rect& r : *drawn) pixels += int64_t{r.right - r.left} * int64_t{r.bottom - r.top};
  return pixels < int64_t{whole.right} * int64_t{whole.bottom} ? drawn : nullptr;
}

}  // namespace

void FillWorld(PF_EffectWorld& world, const PF_Pixel* color, const PF_Rect* rect) {
  const PF_Rect whole{0, 0, world.width, world.height};
  const PF_Rect box = rect ? pf::Intersect(*rect, whole) : whole;
  if (!world.data || pf::IsEmpty(box)) return;
  const PF_Pixel value = color ? *color : kTransparentBlack;
  const World* owner = World::Find(&world);
  const std::vector<PF_Rect>* left = RectsLeftToClear(owner, value, box, whole);
  WithPixelType(DepthOfWorld(world), [&](auto pixel) {
    const auto at_depth = ColourAs(value, pixel);
    if (!left) return FillRows(world, at_depth, box);
    for (const PF_Rect& r : *left) FillRows(world, at_depth, r);
  });
  if (owner) {
    owner->sampler_cache().DropTable();
    owner->ForgetDrawn();  // told again by the effect's `cleared`, if it tells
  }
}

}  // namespace minihost
