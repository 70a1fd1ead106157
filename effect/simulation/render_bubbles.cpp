// The per-frame renderer, written once for the three depths: frame scales, the frame's
// controls, the clear, the time integration through the instance's cache, then the bubbles.
#include "simulation/render_bubbles.h"

#include "host/user_message.h"
#include "params/params.h"
#include "raster/draw_bubble.h"
#include "simulation/bubble_loop.h"
#include "simulation/frame_controls.h"
#include "simulation/frame_scales.h"
#include "simulation/time_integration.h"
#include "simulation/time_steps.h"

namespace spumora {

namespace {

FrameResolution ResolutionOf(const PF_InData& in) {
  return FrameResolution{in.downsample_x, in.downsample_y, in.pixel_aspect_ratio};
}

// The time scale is a divisor in OffsetsOf and the layer frame duration one in PlanFromZero, so
// neither may be 0. A negative time is refused because IntegrateFromZero needs T >= 0 and the
// cache reads a time below 0 as holding no frame.
bool HasUsableTiming(const PF_InData& in) {
  return in.time_scale != 0 && in.local_time_step != 0 && in.current_time >= 0;
}

// The controls one layer frame after the frame time, where the shutter closes.
FrameOffsets OffsetsAtFrame(PF_InData& in, const IntegratedSums& sums) {
  const int32_t lts = in.local_time_step;
  const uint32_t ts = in.time_scale;
  // Held at the int32 limit, so at the very end of the time range this may be less than a whole
  // frame later.
  const int32_t next = OneFrameLater(in.current_time, lts);
  // Plain units rather than raw ones: OffsetsOf multiplies them by the raw shutter angle, which
  // brings them to the scale of the sums. A speed of 2 with a half shutter (32768) adds 65536, as
  // much as a speed of 1 over a whole frame.
  const double speed1 = ParamAtTime(in, kParamBubbleSpeed, next, lts, ts);
  const double freq1 = ParamAtTime(in, kParamWobbleFrequency, next, lts, ts);
  return OffsetsOf(sums, speed1, freq1, in.shutter_angle, lts, ts);
}

}  // namespace

template <class Pixel>
PF_Err RenderBubbles(RenderContext& context) {
  PF_InData& in = context.in_data;
  const PF_EffectWorld& input = *context.input;
  PF_EffectWorld& output = *context.output;

  const FrameScales scales = FrameScalesOf(ResolutionOf(in), input);
  FrameControls controls = ReadFrameControls(in);
  PF_Handle cache = context.out_data.sequence_data;
  // Checked before the fill, so a missing cache is reported with the output still untouched.
  if (!cache) {
    return ReportToUser(in, context.out_data, PF_Err_INTERNAL_STRUCT_DAMAGED, kDamagedCacheMessage);
  }

  PF_Err err = in.utils->fill(in.effect_ref, nullptr, nullptr, &output);
  if (err != PF_Err_NONE) return err;
  // The output is clear: a host that records it is told so, then where each bubble draws.
  const SpumoraDrawnExtentSuite1* drawn_extent = context.suites.Find<SpumoraDrawnExtentSuite1>();
  // A refusal here only stops the recording of extents for this frame; the bubbles are still
  // drawn.
  if (drawn_extent && drawn_extent->cleared(in.effect_ref, &output) != PF_Err_NONE)
    drawn_extent = nullptr;
  // Leaves the cache as it was. With a layer frame of 1 and frame 10 cached, an empty frame 11
  // means that frame 12 no longer follows the cached one and is integrated from time 0.
  if (controls.amount == 0.0) return PF_Err_NONE;

  const LayerCentre centre = LayerCentreOf(scales, input, output);
  const double density = BlurDensity(context.high_quality);
  // Must stay ahead of the integration, which divides by the layer frame duration. The frame then
  // ends as a cleared output without an error.
  if (!HasUsableTiming(in)) return PF_Err_NONE;

  IntegratedSums sums{};
  // With a layer frame of 10 and T = 30, a cache at 20 needs one sample, at 30; any other cached
  // time means sampling 0, 10 and 20 again.
  err = IntegrateThroughCache(
      in.current_time, in.local_time_step, cache,
      [&](int32_t time, RawControls& raw) { return SampleIntegratedControls(in, time, raw); },
      [&] { return IntegratedControlsAtFrameTime(in); }, sums);
  if (err != PF_Err_NONE) return err;

  FrameLook look;
  // Runs after the cache is written, so a refused look ends this frame but the next can still step
  // on from its sums.
  err = ReadFrameLook(in, context.suites, look);
  if (err != PF_Err_NONE) return err;
  // Points into the local look, as the variation pointer in the loop input does, so look must stay
  // alive and unchanged until the bubble loop returns.
  if (look.shading) controls.look.extra = &*look.shading;

  const FrameGeometry geometry = GeometryOf(scales);
  const BubbleLoopInput loop{
      BubbleField{controls.amplitude, controls.size8, OffsetsAtFrame(in, sums), centre.U, centre.V,
                  scales.Ws, scales.Hs},
      controls.amount, in.shutter_angle, density, look.variation ? &*look.variation : nullptr};
  const HostMath math{in.utils->ansi.cos, in.utils->ansi.sqrt};
  BubbleCanvas canvas{context.suites, in.effect_ref, input, output, drawn_extent};
  return RunBubbleLoop(
      loop, math,
      [&](const BubbleCopy& copy) { DrawBubble<Pixel>(canvas, geometry, controls.look, copy); },
      [&](int32_t k, int32_t total) { return in.inter.progress(in.effect_ref, k, total); });
}

// The template's body is visible only in this source file, so a pixel type used elsewhere needs
// its instantiation here or the link fails.
template PF_Err RenderBubbles<PF_Pixel>(RenderContext&);
template PF_Err RenderBubbles<PF_Pixel16>(RenderContext&);
template PF_Err RenderBubbles<PF_PixelFloat>(RenderContext&);

}  // namespace spumora
