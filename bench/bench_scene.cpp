/*
 * Supplies the benchmarks with a shared module and host, fresh instances, cached card layers and
 * frame settings, then turns results into errors or counters. A run takes its instance, layer and
 * settings from one scenario, renders under a clock, and reports afterwards.
 */
#include "bench/bench_scene.h"

#include <string>

#include "imageio/test_card.h"

namespace bench {

Scene& Scene::Get() {
  static Scene scene;
  return scene;
}

// The host is built from the loaded module, so module_ must stay declared before host_.
Scene::Scene()
    : module_(minihost::EffectModule::Load(minihost::DefaultModulePath())),
      host_(std::make_unique<minihost::Host>(*module_)) {}

std::unique_ptr<minihost::Instance> Scene::NewInstance(const Scenario& scenario) {
  auto instance = std::make_unique<minihost::Instance>(*host_);
  for (const ControlValue& control : scenario.controls) {
    instance->SetParam(control.index, minihost::ParamValue::Constant(control.value));
  }
  return instance;
}

const minihost::World& Scene::Layer(const Scenario& scenario) {
  // Controls, shutter and quality are not in the key, so scenarios differing only in those share
  // one card.
  const std::pair key{scenario.depth, scenario.downsample};
  for (const auto& [made_for, world] : layers_) {
    if (made_for == key) return world;
  }
  minihost::World card = imageio::MakeTestCard(kCardWidth, kCardHeight, scenario.depth);
  if (scenario.downsample != 1)
    card = minihost::Downsample(card, scenario.downsample, scenario.downsample);
  layers_.emplace_back(key, std::move(card));
  return layers_.back().second;
}

minihost::RenderSettings SettingsAt(const Scenario& scenario, int32_t frame) {
  minihost::RenderSettings settings;
  settings.current_time = frame;
  settings.time_step = 1;
  settings.local_time_step = 1;
  // Times count in frames at 25 per second, so frame 50 is 2 seconds.
  settings.time_scale = kFramesPerSecond;
  settings.shutter_angle = scenario.shutter_angle;
  settings.high_quality = scenario.high_quality;
  settings.downsample_x = settings.downsample_y =
      PF_RationalScale{1, uint32_t(scenario.downsample)};
  settings.depth = scenario.depth;
  return settings;
}

bool RenderedCleanly(benchmark::State& state, const minihost::RenderOutput& out) {
  if (out.result == PF_Err_NONE) return true;
  state.SkipWithError(("the render answered " + std::to_string(out.result)).c_str());
  return false;
}

void ReportCoverage(benchmark::State& state, double covered_pixels, const RenderClock& clock) {
  const double pixels = covered_pixels;
  state.counters["covered_pixels"] = pixels;
  // The clock sums all iterations while pixels are per frame: 20 ms over 10 iterations of 200,000
  // pixels gives 10 ns. With zero pixels the counter is omitted.
  if (pixels > 0 && state.iterations() > 0) {
    state.counters["ns_per_covered_pixel"] =
        clock.nanoseconds() / (double(state.iterations()) * pixels);
  }
}

}  // namespace bench
