#include "renderer/layer_source.h"

#include "renderer/exit_status.h"
#include "renderer/imageio/image_world.h"
#include "renderer/imageio/test_card.h"

namespace {

minihost::World FullResolutionLayer(const RenderPlan& plan) {
  const minihost::Depth depth = plan.settings.depth;
  if (!plan.input) return imageio::MakeTestCard(plan.card.width, plan.card.height, depth);
  try {
    return imageio::ImageToWorld(imageio::ReadImage(*plan.input, plan.read_options), depth);
  } catch (const imageio::ImageReadError& error) {
    throw RenderFailure(kExitInputUnreadable, error.what());
  }
}

}  // namespace

minihost::World LoadLayer(const RenderPlan& plan) {
  minihost::World layer = FullResolutionLayer(plan);
  if (plan.downsample == 1) return layer;
  return minihost::Downsample(layer, plan.downsample, plan.downsample);
}
