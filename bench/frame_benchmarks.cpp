// One whole frame as a host re-renders the current frame: clear, integration from time 0 (the
// cache already holds this frame, so it is not one step behind), every bubble. The output world
// is reused from one iteration to the next; the layer too, except in the "fresh" scenarios.
#include <cstring>
#include <optional>
#include <string>

#include "bench/bench_scene.h"
#include "bench/benchmarks.h"
#include "tests/support/controls.h"

namespace bench {
namespace {

using minihost::Depth;
using namespace spumora_test::controls;

constexpr int32_t kFrame = 50;
constexpr PF_Fixed kShutter180 = 32768;

void RenderFrame(benchmark::State& state, const Scenario& scenario) {
  BenchRun run(scenario, kFrame);
  for (auto _ : state) run.Render();
  if (RenderedCleanly(state, run.out))
    ReportCoverage(state, double(run.out.sample_calls), run.clock);
}

// A copy of the card's pixels in a world of its own.
minihost::World CopyOf(const minihost::World& layer) {
  minihost::World copy(layer.depth(), layer.width(), layer.height());
  const size_t bytes = size_t(layer.width()) * minihost::BytesPerPixel(layer.depth());
  for (int32_t y = 0; y < layer.height(); ++y)
    std::memcpy(copy.row<uint8_t>(y), layer.row<uint8_t>(y), bytes);
  copy.MarkPixelsChanged();
  return copy;
}

// Every frame on a new layer, as a plate sequence or a video gives: the layer is copied outside
// the clock, and whatever the host derives from it (a metal lens's area table) is made inside.
void RenderFrameOnFreshLayer(benchmark::State& state, const Scenario& scenario) {
  BenchRun run(scenario, kFrame);
  std::optional<minihost::World> layer;
  for (auto _ : state) {
    layer.reset();
    layer = CopyOf(run.layer);
    run.clock.Time([&] { run.instance->Render(*layer, run.settings, run.out); });
  }
  if (RenderedCleanly(state, run.out))
    ReportCoverage(state, double(run.out.sample_calls), run.clock);
}

struct NamedScenario {
  const char* name;
  Scenario scenario;
};

}  // namespace

void RegisterFrameBenchmarks() {
  // name, {depth, controls, shutter angle, high quality, downsample}
  static const NamedScenario kScenarios[] = {
      {"liquid/8", {Depth::k8, {}, 0, true, 1}},
      {"liquid/16", {Depth::k16, {}, 0, true, 1}},
      {"liquid/32", {Depth::k32, {}, 0, true, 1}},
      {"metal/8", {Depth::k8, {{kReflection, kMetal}}, 0, true, 1}},
      {"metal/16", {Depth::k16, {{kReflection, kMetal}}, 0, true, 1}},
      {"metal/32", {Depth::k32, {{kReflection, kMetal}}, 0, true, 1}},
      {"metalblur/8", {Depth::k8, {{kReflection, kMetal}}, kShutter180, true, 1}},
      {"blur180/8", {Depth::k8, {}, kShutter180, true, 1}},
      {"dense/8", {Depth::k8, {{kAmount, 1000}, {kSize, 10}}, 0, true, 1}},
      {"dense/16", {Depth::k16, {{kAmount, 1000}, {kSize, 10}}, 0, true, 1}},
      {"dense/32", {Depth::k32, {{kAmount, 1000}, {kSize, 10}}, 0, true, 1}},
      {"densemetal/8",
       {Depth::k8, {{kAmount, 1000}, {kSize, 10}, {kReflection, kMetal}}, 0, true, 1}},
      {"half/8", {Depth::k8, {}, 0, true, 2}},
  };
  for (const NamedScenario& named : kScenarios) {
    benchmark::RegisterBenchmark((std::string("BM_Frame/") + named.name).c_str(), RenderFrame,
                                 named.scenario)
        ->Unit(benchmark::kMillisecond);
  }
  // name, {depth, controls, shutter angle, high quality, downsample}
  static const NamedScenario kFreshScenarios[] = {
      {"metalfresh/8", {Depth::k8, {{kReflection, kMetal}}, 0, true, 1}},
      {"densemetalfresh/8",
       {Depth::k8, {{kAmount, 1000}, {kSize, 10}, {kReflection, kMetal}}, 0, true, 1}},
      {"metalfresh/32", {Depth::k32, {{kReflection, kMetal}}, 0, true, 1}},
  };
  for (const NamedScenario& named : kFreshScenarios) {
    benchmark::RegisterBenchmark((std::string("BM_Frame/") + named.name).c_str(),
                                 RenderFrameOnFreshLayer, named.scenario)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace bench
