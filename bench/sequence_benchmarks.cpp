// A frame deep into a sequence. Rendered sequentially, the cache is one step behind and the frame
// costs one step of integration wherever it lies; on a fresh cache it is integrated from time 0.
// The set-up of each iteration (priming the cache, or re-creating the instance) is not timed.
#include <string>

#include "bench/bench_scene.h"
#include "bench/benchmarks.h"

namespace bench {
namespace {

// The previous frame over one output pixel: it leaves the cache one step behind the timed frame
// at little cost beyond its own integration.
minihost::RenderSettings PrimingSettings(const Scenario& scenario, int32_t frame) {
  minihost::RenderSettings settings = SettingsAt(scenario, frame - 1);
  settings.request = PF_Rect{0, 0, 1, 1};
  return settings;
}

void RenderInSequence(benchmark::State& state, int32_t frame) {
  const Scenario scenario{};
  Scene& scene = Scene::Get();
  const auto instance = scene.NewInstance(scenario);
  const minihost::World& layer = scene.Layer(scenario);
  const minihost::RenderSettings priming = PrimingSettings(scenario, frame);
  const minihost::RenderSettings settings = SettingsAt(scenario, frame);
  minihost::RenderOutput primed;
  minihost::RenderOutput out;
  RenderClock clock;
  for (auto _ : state) {
    state.PauseTiming();
    instance->Render(layer, priming, primed);
    state.ResumeTiming();
    clock.Time([&] { instance->Render(layer, settings, out); });
  }
  if (RenderedCleanly(state, primed) && RenderedCleanly(state, out)) {
    ReportCoverage(state, out.sample_calls, clock);
  }
}

void RenderOnFreshCache(benchmark::State& state, int32_t frame) {
  const Scenario scenario{};
  Scene& scene = Scene::Get();
  const auto instance = scene.NewInstance(scenario);
  const minihost::World& layer = scene.Layer(scenario);
  const minihost::RenderSettings settings = SettingsAt(scenario, frame);
  minihost::RenderOutput out;
  RenderClock clock;
  for (auto _ : state) {
    state.PauseTiming();
    instance->SequenceResetup();
    state.ResumeTiming();
    clock.Time([&] { instance->Render(layer, settings, out); });
  }
  if (RenderedCleanly(state, out)) ReportCoverage(state, out.sample_calls, clock);
}

}  // namespace

void RegisterSequenceBenchmarks() {
  for (const int32_t frame : {50, 100000}) {
    benchmark::RegisterBenchmark(("BM_Sequence/" + std::to_string(frame) + "/8").c_str(),
                                 RenderInSequence, frame)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_FreshFrame/100000/8", RenderOnFreshCache, 100000)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
