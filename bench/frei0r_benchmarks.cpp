// The frei0r filter as a host loads it (the built spumora.so, through its exported functions), on
// the 1920 x 1080 card: frames in order from frame 50 at 25 frames a second, what
// BM_Sequence/50/8 costs plus the filter's copies in and out. The host's frames are laid out
// once, so only f0r_update is timed. SPUMORA_BENCH_FREI0R_FILTER names another build's filter
// (to time two builds side by side).
#include <dlfcn.h>
#include <frei0r.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_scene.h"
#include "bench/benchmarks.h"
#include "bridge/pixel_rows.h"

namespace bench {
namespace {

struct Frei0rFilter {
  Frei0rFilter() {
    const char* path = std::getenv("SPUMORA_BENCH_FREI0R_FILTER");
    library = dlopen(path && *path ? path : SPUMORA_FREI0R_FILTER, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      error = "the filter did not load: " + std::string(dlerror());
      return;
    }
    init = Symbol<int (*)()>("f0r_init");
    construct = Symbol<f0r_instance_t (*)(unsigned, unsigned)>("f0r_construct");
    destruct = Symbol<void (*)(f0r_instance_t)>("f0r_destruct");
    update = Symbol<void (*)(f0r_instance_t, double, const uint32_t*, uint32_t*)>("f0r_update");
    param_info = Symbol<void (*)(f0r_param_info_t*, int)>("f0r_get_param_info");
    plugin_info = Symbol<void (*)(f0r_plugin_info_t*)>("f0r_get_plugin_info");
    set_param = Symbol<void (*)(f0r_instance_t, f0r_param_t, int)>("f0r_set_param_value");
    if (error.empty() && !init()) error = "f0r_init failed";
  }
  template <class Function>
  Function Symbol(const char* name) {
    void* symbol = dlsym(library, name);
    if (!symbol && error.empty()) error = std::string("the filter lacks ") + name;
    return reinterpret_cast<Function>(symbol);
  }
  // The parameter of that name, or -1.
  int ParamIndex(const std::string& name) {
    f0r_plugin_info_t info{};
    plugin_info(&info);
    for (int i = 0; i < info.num_params; ++i) {
      f0r_param_info_t param{};
      param_info(&param, i);
      if (param.name == name) return i;
    }
    return -1;
  }
  void* library = nullptr;
  std::string error;
  int (*init)() = nullptr;
  f0r_instance_t (*construct)(unsigned, unsigned) = nullptr;
  void (*destruct)(f0r_instance_t) = nullptr;
  void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*) = nullptr;
  void (*param_info)(f0r_param_info_t*, int) = nullptr;
  void (*plugin_info)(f0r_plugin_info_t*) = nullptr;
  void (*set_param)(f0r_instance_t, f0r_param_t, int) = nullptr;
};

Frei0rFilter& Filter() {
  static Frei0rFilter* const filter = new Frei0rFilter;
  return *filter;
}

// The card the stand-in host's benchmarks render, as packed RGBA rows.
std::vector<uint32_t> CardAsHostFrame() {
  const minihost::World& card = Scene::Get().Layer(Scenario{});
  std::vector<uint32_t> frame(size_t(card.width()) * size_t(card.height()));
  spumora::bridge::CopyFromWorld(
      card, 0, 0,
      spumora::bridge::PixelView{frame.data(), ptrdiff_t(card.width()) * 4, card.width(),
                                 card.height()});
  return frame;
}

void RenderInOrder(benchmark::State& state) {
  Frei0rFilter& filter = Filter();
  if (!filter.error.empty()) return state.SkipWithError(filter.error.c_str());
  const int rate_param = filter.ParamIndex("frame_rate");
  if (rate_param < 0) return state.SkipWithError("the filter has no frame_rate parameter");
  const std::vector<uint32_t> in = CardAsHostFrame();
  std::vector<uint32_t> out(in.size());
  f0r_instance_t instance = filter.construct(kCardWidth, kCardHeight);
  if (!instance) return state.SkipWithError("f0r_construct failed");
  const char* rate = "25";
  filter.set_param(instance, &rate, rate_param);
  // Stand the instance at frame 50, as a sequence that reached it.
  int32_t frame = 49;
  filter.update(instance, frame++ / double(kFramesPerSecond), in.data(), out.data());
  for (auto _ : state) {
    filter.update(instance, frame++ / double(kFramesPerSecond), in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  filter.destruct(instance);
}

}  // namespace

void RegisterFrei0rBenchmarks() {
  benchmark::RegisterBenchmark("BM_Frei0r/liquid/8", RenderInOrder)->Unit(benchmark::kMillisecond);
}

}  // namespace bench
