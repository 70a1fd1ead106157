// A frame deep into a sequence. Rendered sequentially, the cache is one step behind and each
// frame costs one step of integration wherever it lies; on a fresh cache it is integrated from
// time 0. The set-up before the timed renders (priming the cache, or re-creating the instance)
// is not timed.
#include <string>

#include "bench/bench_scene.h"
#include "bench/benchmarks.h"
#include "bridge/catch_up.h"

namespace bench {
namespace {

using spumora::bridge::CatchUp;
using spumora::bridge::CatchUpLayer;
using spumora::bridge::CatchUpOutcome;
using spumora::bridge::PassPosition;

// The frame before the first timed one, over one output pixel: it leaves the cache one step
// behind at little cost beyond its own integration.
minihost::RenderSettings PrimingSettings(const Scenario& scenario, int32_t frame) {
  minihost::RenderSettings settings = SettingsAt(scenario, frame - 1);
  settings.request = PF_Rect{0, 0, 1, 1};
  return settings;
}

// Frames from `frame` on, one after another as a sequential render draws them, so each finds the
// cache one step behind and the caches of the processor as the previous frame left them. The
// bubbles move from frame to frame, so the covered pixels are the mean over the frames timed.
void RenderInSequence(benchmark::State& state, int32_t frame) {
  const Scenario scenario{};
  BenchRun run(scenario, frame);
  minihost::RenderOutput primed;
  run.instance->Render(run.layer, PrimingSettings(scenario, frame), primed);
  uint64_t covered = 0;
  for (auto _ : state) {
    run.Render();
    covered += run.out.sample_calls;
    ++run.settings.current_time;
  }
  if (RenderedCleanly(state, primed) && RenderedCleanly(state, run.out)) {
    ReportCoverage(state, double(covered) / double(state.iterations()), run.clock);
  }
}

void RenderOnFreshCache(benchmark::State& state, int32_t frame) {
  BenchRun run(Scenario{}, frame);
  for (auto _ : state) {
    state.PauseTiming();
    run.instance->SequenceResetup();
    state.ResumeTiming();
    run.Render();
  }
  if (RenderedCleanly(state, run.out))
    ReportCoverage(state, double(run.out.sample_calls), run.clock);
}

// What a render chunk starting at `frame` costs on a fresh instance: catch-up through every frame
// before it, then the frame itself over the whole card.
void StartChunk(benchmark::State& state, int32_t frame) {
  const Scenario scenario{};
  Scene& scene = Scene::Get();
  const auto instance = scene.NewInstance(scenario);
  const minihost::World& layer = scene.Layer(scenario);
  const minihost::World catch_up_layer = CatchUpLayer(scenario.depth);
  const minihost::RenderSettings settings = SettingsAt(scenario, frame);
  minihost::RenderOutput out;
  CatchUpOutcome caught_up;
  RenderClock clock;
  for (auto _ : state) {
    state.PauseTiming();
    instance->SequenceResetup();
    PassPosition position;
    state.ResumeTiming();
    clock.Time([&] {
      caught_up = CatchUp(*instance, catch_up_layer, settings, 1, position, frame);
      instance->Render(layer, settings, out);
    });
  }
  if (!caught_up.ok()) {
    state.SkipWithError(("catch-up answered " + std::to_string(caught_up.result)).c_str());
  } else if (RenderedCleanly(state, out)) {
    ReportCoverage(state, double(out.sample_calls), clock);
  }
}

}  // namespace

void RegisterSequenceBenchmarks() {
  for (const int32_t frame : {1001, 100000}) {
    benchmark::RegisterBenchmark(("BM_ChunkStart/" + std::to_string(frame) + "/8").c_str(),
                                 StartChunk, frame)
        ->Unit(benchmark::kMillisecond);
  }
  for (const int32_t frame : {50, 100000}) {
    benchmark::RegisterBenchmark(("BM_Sequence/" + std::to_string(frame) + "/8").c_str(),
                                 RenderInSequence, frame)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_FreshFrame/100000/8", RenderOnFreshCache, 100000)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
