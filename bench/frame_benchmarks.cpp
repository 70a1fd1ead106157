// One whole frame as a host re-renders the current frame: clear, integration from time 0 (the
// cache already holds this frame, so it is not one step behind), every bubble. The output world
// is reused from one iteration to the next.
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
      {"metal/32", {Depth::k32, {{kReflection, kMetal}}, 0, true, 1}},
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
}

}  // namespace bench
