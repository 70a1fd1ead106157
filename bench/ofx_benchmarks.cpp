// The OpenFX bundle's render action, loaded from the built bundle by the test host, on the
// 1920 x 1080 card: frames in order from frame 50 (what BM_Frame/liquid/8 costs plus the bundle's
// copies and catch-up bookkeeping), and frame 1001 on an instance set up afresh, as the first
// frame of a shot numbered from 1001 (against BM_ChunkStart/1001/8). The images are laid out once,
// as a host's own buffers would be, so only the action is timed. SPUMORA_BENCH_OFX_BUNDLE names
// another build's bundle (to time two builds side by side).
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_scene.h"
#include "bench/benchmarks.h"
#include "card_pixels.h"
#include "ofx_test_host.h"

namespace bench {
namespace {

const char* BundlePath() {
  const char* path = std::getenv("SPUMORA_BENCH_OFX_BUNDLE");
  return path && *path ? path : SPUMORA_OFX_BUNDLE;
}

struct OfxBench {
  OfxBench() : bundle(BundlePath(), error) {
    if (!error.empty()) return;
    host = std::make_unique<ofx_test::Host>();
    if (host->Load(bundle.plugin()) != ofx_test::kOfxStatOK ||
        host->Describe() != ofx_test::kOfxStatOK)
      error = "the bundle did not load";
    source = ofx_test::CardPixels(kCardWidth, kCardHeight, ofx_test::Sample::kU8);
    float_source = ofx_test::CardPixels(kCardWidth, kCardHeight, ofx_test::Sample::kF32);
  }
  std::string error;
  ofx_test::Bundle bundle;
  std::unique_ptr<ofx_test::Host> host;
  ofx_test::Pixels source;
  ofx_test::Pixels float_source;  // the card in float, whose copies cost more than memory
};

OfxBench& Bench() {
  static OfxBench* const bench = new OfxBench;
  return *bench;
}

void RenderInOrder(benchmark::State& state, bool in_float) {
  OfxBench& bench = Bench();
  if (!bench.error.empty()) return state.SkipWithError(bench.error.c_str());
  ofx_test::Instance instance(*bench.host, bench.host->descriptor());
  ofx_test::Instance::RenderRequest request;
  request.source = in_float ? &bench.float_source : &bench.source;
  const ofx_test::Instance::PreparedRender prepared = instance.Prepare(request);
  double frame = 50;
  // Stand the instance at frame 50, as a sequence that reached it.
  if (instance.Run(*prepared, frame - 1) != ofx_test::kOfxStatOK)
    return state.SkipWithError("the render action failed");
  for (auto _ : state) {
    if (instance.Run(*prepared, frame++) != ofx_test::kOfxStatOK)
      return state.SkipWithError("the render action failed");
  }
}

// The instance stands past the frame each time, as after a change of Bubble Speed: its effect
// instance is set up afresh and the frame integrated from 0, like BM_ChunkStart's fresh instance.
void RenderCold(benchmark::State& state, double frame) {
  OfxBench& bench = Bench();
  if (!bench.error.empty()) return state.SkipWithError(bench.error.c_str());
  ofx_test::Instance instance(*bench.host, bench.host->descriptor());
  ofx_test::Instance::RenderRequest request;
  request.source = &bench.source;
  const ofx_test::Instance::PreparedRender prepared = instance.Prepare(request);
  if (instance.Run(*prepared, frame) != ofx_test::kOfxStatOK)
    return state.SkipWithError("the render action failed");
  for (auto _ : state) {
    state.PauseTiming();
    instance.SetValue("bubble_speed", 1.0);  // the default, set again: a change as far as we know
    state.ResumeTiming();
    if (instance.Run(*prepared, frame) != ofx_test::kOfxStatOK)
      return state.SkipWithError("the render action failed");
  }
}

}  // namespace

void RegisterOfxBenchmarks() {
  benchmark::RegisterBenchmark("BM_Ofx/liquid/8", RenderInOrder, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Ofx/liquid/32", RenderInOrder, true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_OfxCold/1001/8", RenderCold, 1001.0)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
