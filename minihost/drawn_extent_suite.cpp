#include "minihost/drawn_extent_suite.h"

#include "host/pf_rect.h"
#include "minihost/callback_guard.h"
#include "minihost/world.h"

namespace minihost {
namespace {

// The record of a world the host made, or null (refused) for any other.
DrawnExtent* RecordOf(PF_ProgPtr effect_ref, const PF_EffectWorld* world) {
  if (!effect_ref || !world || !world->data) return nullptr;
  const World* owner = World::Find(world);
  return owner ? owner->drawn_extent() : nullptr;
}

PF_Err Cleared(PF_ProgPtr effect_ref, PF_EffectWorld* world) noexcept {
  return GuardCallback([&]() -> PF_Err {
    DrawnExtent* extent = RecordOf(effect_ref, world);
    if (!extent) return PF_Err_BAD_CALLBACK_PARAM;
    extent->rects.clear();
    extent->known = true;
    return PF_Err_NONE;
  });
}

// Refused before `cleared`; a rectangle that cannot be kept (no memory) leaves the extent unknown.
PF_Err WillDraw(PF_ProgPtr effect_ref, PF_EffectWorld* world, const PF_Rect* rect) noexcept {
  DrawnExtent* extent = RecordOf(effect_ref, world);
  if (!extent || !rect || !extent->known) return PF_Err_BAD_CALLBACK_PARAM;
  const PF_Rect clipped = pf::Intersect(*rect, PF_Rect{0, 0, world->width, world->height});
  if (pf::IsEmpty(clipped)) return PF_Err_NONE;
  extent->known = false;
  const PF_Err err = GuardCallback([&]() -> PF_Err {
    extent->rects.push_back(clipped);
    return PF_Err_NONE;
  });
  extent->known = err == PF_Err_NONE;
  return err;
}

}  // namespace

const SpumoraDrawnExtentSuite1& DrawnExtentSuite() {
  static const SpumoraDrawnExtentSuite1 suite{Cleared, WillDraw};
  return suite;
}

}  // namespace minihost
