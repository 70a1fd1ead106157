#include "renderer/render_command.h"

#include "renderer/frame_loop.h"
#include "renderer/interrupt.h"
#include "renderer/layer_source.h"

void RunRender(minihost::Instance& instance, const RenderPlan& plan) {
  const LayerSource layers(plan);
  CheckRegionInFrame(plan, layers.width(), layers.height());
  for (const ControlSetting& control : plan.controls)
    instance.SetParam(control.index, control.value);
  InstallInterruptHandler();
  render_options::ProgressDisplay progress(
      render_options::ChooseProgressMode(plan.quiet, render_options::StandardErrorIsTerminal()),
      int(plan.frames.size()));
  RenderFrames(instance, layers, plan, progress);
}
