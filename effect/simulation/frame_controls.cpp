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
  c.size8 = 8.0 * ParamAtTime(in_data, kParamBubbleSize, T, step, ts);
  c.look.reflection = ReflectionType(PopupAtFrameTime(in_data, kParamReflectionType));
  c.look.shading = ShadingType(PopupAtFrameTime(in_data, kParamShadingType));
  return c;
}

}  // namespace spumora
