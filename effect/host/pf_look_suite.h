// Spumora's own suite, which only our own hosts offer: the look controls beyond the seven the
// effect registers (seed, variation, tint, rim highlight, emitter region), read at a time. The
// host module's registration and resource stay as they are; a host without this suite, or with
// every look at its neutral value, gets exactly the frames it always had.
#pragma once

#include "host/pf_codes.h"
#include "host/pf_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SPUMORA_LOOK_SUITE_NAME "Spumora Look Suite"
#define SPUMORA_LOOK_SUITE_VERSION 1

// The look controls, in the order the suite numbers them.
enum {
  SpumoraLook_SEED = 0,
  SpumoraLook_SIZE_VARIATION,
  SpumoraLook_WOBBLE_VARIATION,
  SpumoraLook_TINT_RED,
  SpumoraLook_TINT_GREEN,
  SpumoraLook_TINT_BLUE,
  SpumoraLook_TINT_AMOUNT,
  SpumoraLook_RIM_HIGHLIGHT,
  SpumoraLook_RIM_ANGLE,
  SpumoraLook_EMITTER_LEFT,
  SpumoraLook_EMITTER_TOP,
  SpumoraLook_EMITTER_RIGHT,
  SpumoraLook_EMITTER_BOTTOM,
  SpumoraLook_COUNT
};

typedef struct SpumoraLookSuite1 {
  // The look control `control` at `time` (in `time_scale` units), in the control's own units.
  PF_Err (*look_at_time)(PF_ProgPtr effect_ref, int32_t control, int32_t time, uint32_t time_scale,
                         double* value);
} SpumoraLookSuite1;

#ifdef __cplusplus
}

namespace spumora {

// What a host shows of each look control: its name, ranges, neutral default and decimals. The
// registration of the seven host controls carries theirs; these have no registration, so this
// table is theirs, read by the effect (to clamp), the stand-in host (the defaults) and bridge/.
// Every range fits a 16.16 slider, as the host passes the values rounded to 1/65536.
struct LookControlDef {
  const char* name;
  double valid_min;
  double valid_max;
  double slider_min;
  double slider_max;
  double default_value;
  int decimals;
};

// clang-format off
inline constexpr LookControlDef kLookControls[SpumoraLook_COUNT] = {
    {"Seed", 0, 30000, 0, 1000, 0, 0},
    {"Size Variation", 0, 1, 0, 1, 0, 2},
    {"Wobble Variation", 0, 1, 0, 1, 0, 2},
    {"Tint Red", 0, 1, 0, 1, 0.25, 2},
    {"Tint Green", 0, 1, 0, 1, 0.75, 2},
    {"Tint Blue", 0, 1, 0, 1, 1, 2},
    {"Tint Amount", 0, 1, 0, 1, 0, 2},
    {"Rim Highlight", 0, 1, 0, 1, 0, 2},
    {"Rim Angle", 0, 360, 0, 360, 315, 0},
    {"Emitter Left", 0, 1, 0, 1, 0, 2},
    {"Emitter Top", 0, 1, 0, 1, 0, 2},
    {"Emitter Right", 0, 1, 0, 1, 1, 2},
    {"Emitter Bottom", 0, 1, 0, 1, 1, 2},
};
// clang-format on

}  // namespace spumora
#endif
