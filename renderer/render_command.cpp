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

// Fewer frames at once than threads when that many would not fit, said in one line. A single
// frame above the limit still renders, alone, and the line says so: the estimate is rough, and
// an allocation that fails ends the render cleanly.
void FitFramesInMemory(RenderPlan& plan, const LayerSource& layers) {
  const std::optional<uint64_t> system = AvailableMemory();
  const bool limit_binds = plan.max_memory && (!system || *plan.max_memory <= *system);
  const std::optional<uint64_t> available = limit_binds ? plan.max_memory : system;
  if (!available) return;
  const FrameMemory memory = EstimateFrameMemory(plan, layers);
  if (memory.per_frame + memory.shared > *available) {
    std::cerr << "spumora-render: a frame needs about "
              << MemoryText(memory.per_frame + memory.shared) << ", more than the "
              << MemoryText(*available)
              << (limit_binds ? " --max-memory allows; the frames render one at a time, above "
                                "that limit\n"
                              : " available; the frames render one at a time, and may not fit\n");
    plan.threads = 1;
    return;
  }
  if (plan.threads <= 1) return;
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
