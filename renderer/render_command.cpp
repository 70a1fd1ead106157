#include "renderer/render_command.h"

#include "renderer/catch_up_estimate.h"
#include "renderer/frame_loop.h"
#include "renderer/imageio/image_io.h"
#include "renderer/interrupt.h"
#include "renderer/layer_source.h"
#include "renderer/memory_budget.h"

#include <algorithm>
#include <iostream>

namespace {

// Fewer frames at once than threads when that many would not fit, said in one line.
void FitFramesInMemory(RenderPlan& plan, const LayerSource& layers) {
  std::optional<uint64_t> available = AvailableMemory();
  if (plan.max_memory)
    available = available ? std::min(*available, *plan.max_memory) : *plan.max_memory;
  if (!available || plan.threads <= 1) return;
  const FrameMemory memory = EstimateFrameMemory(plan, layers);
  const int fit = FramesThatFit(memory, *available, plan.threads);
  if (fit >= plan.threads) return;
  std::cerr << "spumora-render: " << fit << (fit == 1 ? " frame" : " frames")
            << " at once instead of " << plan.threads << ": a frame needs about "
            << MemoryText(memory.per_frame)
            << (memory.shared ? " besides " + MemoryText(memory.shared) + " shared" : "")
            << ", and " << MemoryText(*available) << " is available\n";
  plan.threads = fit;
}

}  // namespace

void RunRender(minihost::Host& host, RenderPlan plan) {
  imageio::SetCodecThreads(plan.cores);
  const LayerSource layers(plan);
  plan.settings.depth = layers.depth();
  plan.metadata = layers.metadata();
  if (plan.output) layers.ReportNotCarried(plan.format);
  CheckRegionInFrame(plan, layers.width(), layers.height());
  FitFramesInMemory(plan, layers);
  std::vector<std::unique_ptr<minihost::Instance>> instances =
      InstancesFor(host, plan, plan.threads);
  ConfirmLongCatchUp(host, plan);
  InstallInterruptHandler();
  render_options::ProgressDisplay progress(
      render_options::ChooseProgressMode(plan.quiet, render_options::StandardErrorIsTerminal()),
      int(plan.frames.size()));
  RenderFrames(instances, layers, plan, progress);
}
