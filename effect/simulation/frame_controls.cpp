/*
 * Reads the controls from the host with two sampling steps: time_step for the frame's own values
 * and for the step on from the cache, local_time_step for the integration from time 0. Of the
 * three readers, the one for the integration from time 0 passes host errors to its caller.
 */
#include "simulation/frame_controls.h"

#include "params/params.h"

namespace spumora {

FrameControls ReadFrameControls(PF_InData& in_data) {
  const int32_t T = in_data.current_time;
  const int32_t step = in_data.time_step;
  const uint32_t ts = in_data.time_scale;
  FrameControls c{};
  c.amount = ParamAtTime(in_data, kParamBubbleAmount, T, step, ts);
  c.amplitude = ParamAtTime(in_data, kParamWobbleAmplitude, T, step, ts);
  // The radius before perspective: a slider value of 5 gives 40 units.
  c.size8 = 8.0 * ParamAtTime(in_data, kParamBubbleSize, T, step, ts);
  // The pop-up value is cast straight to the enum, so the enumerators have to keep the numbers of
  // the menu entries.
  c.look.reflection = ReflectionType(PopupAtFrameTime(in_data, kParamReflectionType));
  c.look.shading = ShadingType(PopupAtFrameTime(in_data, kParamShadingType));
  return c;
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
  const PF_Fixed speed = FixedParamAtTime(in_data, kParamBubbleSpeed, T, step, ts);
  const PF_Fixed frequency = FixedParamAtTime(in_data, kParamWobbleFrequency, T, step, ts);
  // Raw 16.16 values, so they add to the cached sums without rescaling.
  return RawControls{speed, frequency};
}

}  // namespace spumora
