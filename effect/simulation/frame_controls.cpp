/*
 * Gathers one frame's inputs from the host and hands them on as plain values. Look suite numbers
 * pass through Clamped, and FrameLookOf then sorts them into a field variation and a shading,
 * leaving each empty when its controls change nothing. Speed and frequency have two readers
 * because IntegrateThroughCache takes two samplers: one that can stop a recomputation with an
 * error, and one for the single step, which has no error to return. Nothing is kept between calls.
 */
#include "simulation/frame_controls.h"

#include <algorithm>
#include <cmath>

#include "params/params.h"

namespace spumora {

FrameControls ReadFrameControls(PF_InData& in_data) {
  const int32_t T = in_data.current_time;
  const int32_t step = in_data.time_step;
  const uint32_t ts = in_data.time_scale;
  FrameControls c{};
  c.amount = ParamAtTime(in_data, kParamBubbleAmount, T, step, ts);
  c.amplitude = ParamAtTime(in_data, kParamWobbleAmplitude, T, step, ts);
  // A Bubble Size of 5 gives a base radius of 40 layer-space units.
  c.size8 = 8.0 * ParamAtTime(in_data, kParamBubbleSize, T, step, ts);
  c.look.reflection = ReflectionType(PopupAtFrameTime(in_data, kParamReflectionType));
  c.look.shading = ShadingType(PopupAtFrameTime(in_data, kParamShadingType));
  return c;
}

namespace {

constexpr double kDegrees = 3.141592653589793 / 180.0;

// The NaN test has to come first: comparisons with NaN are false, so std::clamp would return it
// unchanged.
double Clamped(int control, double value) {
  const LookControlDef& def = kLookControls[control];
  if (std::isnan(value)) return def.default_value;
  return std::clamp(value, def.valid_min, def.valid_max);
}

}  // namespace

FrameLook FrameLookOf(const double (&values)[SpumoraLook_COUNT]) {
  double v[SpumoraLook_COUNT];
  for (int i = 0; i < SpumoraLook_COUNT; ++i) v[i] = Clamped(i, values[i]);
  FrameLook look;
  // The seed drops its fraction, so 3.9 selects seed 3. Sorting each pair of edges lets crossed
  // controls still name a region: left 0.8 with right 0.2 becomes 0.2 to 0.8.
  FieldVariation field{uint32_t(std::trunc(v[SpumoraLook_SEED])),
                       v[SpumoraLook_SIZE_VARIATION],
                       v[SpumoraLook_WOBBLE_VARIATION],
                       std::min(v[SpumoraLook_EMITTER_LEFT], v[SpumoraLook_EMITTER_RIGHT]),
                       std::min(v[SpumoraLook_EMITTER_TOP], v[SpumoraLook_EMITTER_BOTTOM]),
                       std::max(v[SpumoraLook_EMITTER_LEFT], v[SpumoraLook_EMITTER_RIGHT]),
                       std::max(v[SpumoraLook_EMITTER_TOP], v[SpumoraLook_EMITTER_BOTTOM])};
  // Tested on the truncated seed, so a seed of 0.5 counts as 0 and does not create a variation by
  // itself.
  if (field.seed != 0 || field.size > 0.0 || field.wobble > 0.0 || !field.whole_layer())
    look.variation = field;
  const double tint = v[SpumoraLook_TINT_AMOUNT];
  const double rim = v[SpumoraLook_RIM_HIGHLIGHT];
  if (tint > 0.0 || rim > 0.0) {
    const double angle = v[SpumoraLook_RIM_ANGLE] * kDegrees;  // clockwise from straight up
    // The last two values are the rim direction with y growing downwards, hence the minus: 0
    // degrees gives (0, -1), and 90 gives (1, 0) apart from rounding.
    look.shading = LookShading{{float(v[SpumoraLook_TINT_RED]), float(v[SpumoraLook_TINT_GREEN]),
                                float(v[SpumoraLook_TINT_BLUE])},
                               float(tint),
                               rim,
                               std::sin(angle),
                               -std::cos(angle)};
  }
  return look;
}

PF_Err ReadFrameLook(PF_InData& in_data, const SuiteCache& suites, FrameLook& look) {
  // Cleared before anything can return, so a caller never sees an earlier frame's look.
  look = FrameLook{};
  const SuiteLoan<SpumoraLookSuite1> loan = suites.Borrow<SpumoraLookSuite1>();
  const SpumoraLookSuite1* suite = loan.get();
  if (!suite || !suite->look_at_time) return PF_Err_NONE;
  double values[SpumoraLook_COUNT];
  for (int i = 0; i < SpumoraLook_COUNT; ++i) {
    values[i] = kLookControls[i].default_value;
    const PF_Err err = suite->look_at_time(in_data.effect_ref, i, in_data.current_time,
                                           in_data.time_scale, &values[i]);
    // The entries after i are still uninitialised here, so FrameLookOf must not run on a partly
    // read array.
    if (err != PF_Err_NONE) return err;
  }
  look = FrameLookOf(values);
  return PF_Err_NONE;
}

PF_Err SampleIntegratedControls(PF_InData& in_data, int32_t time, RawControls& raw) {
  const int32_t lts = in_data.local_time_step;
  const uint32_t ts = in_data.time_scale;
  const PF_Err err = RawParamAtTime(in_data, kParamBubbleSpeed, time, lts, ts, raw.speed);
  if (err != PF_Err_NONE) return err;
  return RawParamAtTime(in_data, kParamWobbleFrequency, time, lts, ts, raw.frequency);
}

RawControls IntegratedControlsAtFrameTime(PF_InData& in_data) {
  const int32_t T = in_data.current_time;
  const int32_t step = in_data.time_step;
  const uint32_t ts = in_data.time_scale;
  // Raw 16.16 values, the unit SampleIntegratedControls also delivers, so both routes add to the
  // cached sums on one scale.
  const PF_Fixed speed = FixedParamAtTime(in_data, kParamBubbleSpeed, T, step, ts);
  const PF_Fixed frequency = FixedParamAtTime(in_data, kParamWobbleFrequency, T, step, ts);
  return RawControls{speed, frequency};
}

}  // namespace spumora
