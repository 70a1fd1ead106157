// spumora_bench: Google Benchmark's own command line (--benchmark_filter, --benchmark_format=json,
// ...) over the scenarios registered here.
#include <benchmark/benchmark.h>

#include <exception>
#include <iostream>

#include "bench/bench_scene.h"
#include "bench/benchmarks.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    bench::Scene::Get();
  } catch (const std::exception& error) {
    std::cerr << "spumora_bench: " << error.what() << '\n';
    return 1;
  }
  bench::RegisterFrameBenchmarks();
  bench::RegisterSequenceBenchmarks();
  // Before the file benchmarks, whose last one changes the allocator's settings.
  bench::RegisterClipBenchmarks();
  bench::RegisterFileBenchmarks();
#if defined(SPUMORA_BENCH_OFX)
  bench::RegisterOfxBenchmarks();
#endif
#if defined(SPUMORA_BENCH_FREI0R)
  bench::RegisterFrei0rBenchmarks();
#endif
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
