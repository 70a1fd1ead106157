// Rendering one frame of an instance, through the smart pair or the plain render command.
// Every call builds its own records and frames, so several threads may render one instance at
// once; what they share is the instance's controls (read only) and its sequence data.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "host/pf_rect.h"
#include "minihost/callback_tables.h"
#include "minihost/command_delivery.h"
#include "minihost/host_state.h"
#include "minihost/instance_records.h"
#include "minihost/instance_state.h"
#include "minihost/sampling/sampling.h"

namespace minihost {
namespace {

// Keeps the caller's output world when it already has the wanted shape, as a host reuses its
// buffers from frame to frame.
void PrepareOutput(World& world, Depth depth, const PF_Rect& rect) {
  // In 64 bits: the rectangle is the effect's answer, and two int32 edges can lie further apart
  // than an int32 reaches.
  const int32_t width = int32_t(std::clamp<int64_t>(int64_t{rect.right} - rect.left, 0, INT32_MAX));
  const int32_t height =
      int32_t(std::clamp<int64_t>(int64_t{rect.bottom} - rect.top, 0, INT32_MAX));
  // Read through the const record, so its drawn extent stays; an empty world has none.
  const auto fits = [&](const World& kept) {
    return !kept.empty() && kept.depth() == depth && kept.width() == width &&
           kept.height() == height && kept.pf().origin_x == rect.left &&
           kept.pf().origin_y == rect.top;
  };
  if (!fits(world)) world = World(depth, width, height, rect.left, rect.top);
}

void Finish(RenderOutput& out, PF_Err result, PF_OutData& out_data) {
  out.world.MarkPixelsChanged();
  out.result = result;
  out_data.return_msg[PF_MAX_EFFECT_MSG_LEN] = '\0';
  out.message = out_data.return_msg;
  out.out_flags = out_data.out_flags;
}

}  // namespace

void Instance::Render(const World& input, const RenderSettings& settings, RenderOutput& out) {
  if (input.empty() || input.depth() != settings.depth) {
    throw std::invalid_argument("the input world must exist and be at the render depth");
  }
  const PF_Handle sequence_data = this->sequence_data();
  out.progress_calls.clear();
  out.result_rect = out.max_result_rect = PF_Rect{};
  RenderJob job;
  job.input = &input;
  job.on_progress = &settings.on_progress;
  job.on_read = &settings.on_read;
  job.progress_calls = &out.progress_calls;
  job.offer_world_suite = settings.offer_world_suite;
  job.offer_look_suite = settings.offer_look_suite;
  job.offer_run_sampling_suite = settings.offer_run_sampling_suite;
  job.offer_drawn_extent_suite = settings.offer_drawn_extent_suite;
  // The effect samples on the thread that calls it, so this thread's count covers the render.
  const uint64_t samples_before = SampleCallsOnThisThread();
  const uint64_t runs_before = SampleRunsOnThisThread();
  if (settings.legacy) {
    RenderPlain(job, settings, sequence_data, out);
  } else {
    RenderSmart(job, settings, sequence_data, out);
  }
  out.sample_calls = SampleCallsOnThisThread() - samples_before;
  out.sample_runs = SampleRunsOnThisThread() - runs_before;
}

void Instance::RenderSmart(RenderJob& job, const RenderSettings& settings, PF_Handle sequence_data,
                           RenderOutput& out) {
  PF_RenderRequest request{};
  request.rect = settings.request.value_or(pf::ExtentOf(job.input->pf()));
  request.field = PF_Field_FRAME;
  const int32_t bitdepth = int32_t(settings.depth);

  PF_PreRenderInput pre_input{request, bitdepth};
  PF_PreRenderOutput pre_output{};
  PF_PreRenderCallbacks pre_callbacks = PreRenderCallbacks();
  PF_PreRenderExtra pre_extra{&pre_input, &pre_output, &pre_callbacks};
  CallFrame pre_frame{host_.state(), &state_->params, nullptr, &job};
  PF_InData pre_in = RenderInData(settings, sequence_data);
  PF_OutData pre_out = OutDataFor(sequence_data);
  const PF_Err pre_result =
      Deliver(pre_frame, PF_Cmd_SMART_PRE_RENDER, pre_in, pre_out, nullptr, nullptr, &pre_extra);
  out.result_rect = pre_output.result_rect;
  out.max_result_rect = pre_output.max_result_rect;
  if (pre_result != PF_Err_NONE) {
    Finish(out, pre_result, pre_out);
    return;
  }

  PrepareOutput(out.world, settings.depth, pre_output.result_rect);
  job.output = &out.world;
  PF_SmartRenderInput render_input{request, bitdepth};
  PF_SmartRenderCallbacks render_callbacks = SmartRenderCallbacks();
  PF_SmartRenderExtra render_extra{&render_input, &render_callbacks};
  CallFrame frame{host_.state(), &state_->params, nullptr, &job};
  PF_InData in = RenderInData(settings, sequence_data);
  PF_OutData out_data = OutDataFor(sequence_data);
  const PF_Err result =
      Deliver(frame, PF_Cmd_SMART_RENDER, in, out_data, nullptr, nullptr, &render_extra);
  Finish(out, result, out_data);
}

void Instance::RenderPlain(RenderJob& job, const RenderSettings& settings, PF_Handle sequence_data,
                           RenderOutput& out) {
  PrepareOutput(out.world, settings.depth, pf::ExtentOf(job.input->pf()));
  job.output = &out.world;
  CallFrame frame{host_.state(), &state_->params, nullptr, &job};
  PF_InData in = RenderInData(settings, sequence_data);
  PF_OutData out_data = OutDataFor(sequence_data);

  // The plain command passes every control at the frame time, the layer first.
  const std::vector<PF_ParamDef>& registered = state_->params.registered();
  std::vector<PF_ParamDef> values(registered.size() + 1);
  values[0].param_type = PF_Param_LAYER;
  values[0].u.ld = job.input->pf();
  const double layer_frame = LayerFrameOf(settings.current_time, settings.time_scale,
                                          settings.time_scale, settings.local_time_step);
  for (size_t i = 1; i < values.size(); ++i)
    values[i] = state_->params.AtFrame(int32_t(i), layer_frame);
  std::vector<PF_ParamDef*> params;
  for (PF_ParamDef& value : values) params.push_back(&value);

  const PF_Err result = Deliver(frame, PF_Cmd_RENDER, in, out_data, params.data(),
                                &out.world.EffectOutput(), nullptr);
  Finish(out, result, out_data);
}

}  // namespace minihost
