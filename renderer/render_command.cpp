#include "renderer/render_command.h"

#include "renderer/catch_up_estimate.h"
#include "renderer/frame_loop.h"
#include "renderer/imageio/image_io.h"
#include "renderer/interrupt.h"
#include "renderer/layer_source.h"

void RunRender(minihost::Host& host, RenderPlan plan) {
  imageio::SetCodecThreads(plan.cores);
  const LayerSource layers(plan);
  plan.settings.depth = layers.depth();
  plan.metadata = layers.metadata();
  if (plan.output) layers.ReportNotCarried(plan.format);
  CheckRegionInFrame(plan, layers.width(), layers.height());
  std::vector<std::unique_ptr<minihost::Instance>> instances =
      InstancesFor(host, plan, plan.threads);
  ConfirmLongCatchUp(host, plan);
  InstallInterruptHandler();
  render_options::ProgressDisplay progress(
      render_options::ChooseProgressMode(plan.quiet, render_options::StandardErrorIsTerminal()),
      int(plan.frames.size()));
  RenderFrames(instances, layers, plan, progress);
}
