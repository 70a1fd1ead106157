// The frei0r functions: the only symbols the filter exports. Hosts call f0r_init and f0r_deinit
// unevenly (ffmpeg once per filter in a graph, MLT once per filter and deinit never, GStreamer at
// its registry scan), so they are counted and free nothing an instance uses: every instance owns
// all it needs.
#include <atomic>
#include <new>

#include "frei0r/filter_instance.h"
#include "frei0r/filter_params.h"
#include "frei0r/frei0r_api.h"
#include "frei0r/host_clock.h"

namespace {

using spumora::frei0r::FilterInstance;
using spumora::frei0r::kFilterParams;
using spumora::frei0r::kParamCount;

std::atomic<int> init_count{0};
std::atomic<bool> host_passes_ms{false};

FilterInstance* InstanceOf(f0r_instance_t instance) {
  return static_cast<FilterInstance*>(instance);
}

}  // namespace

extern "C" {

int f0r_init(void) {
  if (init_count.fetch_add(1) == 0) host_passes_ms = spumora::frei0r::ProcessPassesMilliseconds();
  return 1;
}

void f0r_deinit(void) {
  int count = init_count.load();
  while (count > 0 && !init_count.compare_exchange_weak(count, count - 1)) {
  }
}

// GStreamer keeps the strings' addresses for the life of the process: they are literals.
void f0r_get_plugin_info(f0r_plugin_info_t* info) {
  if (!info) return;
  info->name = "spumora";
  info->author = "Quillmark";
  info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
  info->color_model = F0R_COLOR_MODEL_RGBA8888;
  info->frei0r_version = FREI0R_MAJOR_VERSION;
  info->major_version = 2;
  info->minor_version = 4;
  info->num_params = kParamCount;
  info->explanation =
      "Spumora: rising, wobbling bubbles that show the frame inverted and distorted inside them, "
      "as liquid drops or metal spheres, over transparency";
}

void f0r_get_param_info(f0r_param_info_t* info, int param_index) {
  if (!info || param_index < 0 || param_index >= kParamCount) return;
  info->name = kFilterParams[param_index].name;
  info->type = kFilterParams[param_index].type;
  info->explanation = kFilterParams[param_index].explanation;
}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
  // A host that constructs without init still gets the unit of its times right.
  const bool ms =
      init_count.load() > 0 ? host_passes_ms.load() : spumora::frei0r::ProcessPassesMilliseconds();
  try {
    return new FilterInstance(width, height, ms);
  } catch (...) {
    return nullptr;
  }
}

void f0r_destruct(f0r_instance_t instance) { delete InstanceOf(instance); }

void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int param_index) {
  if (instance) InstanceOf(instance)->SetParam(param_index, param);
}

void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int param_index) {
  if (instance) InstanceOf(instance)->GetParam(param_index, param);
}

void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe, uint32_t* outframe) {
  if (instance) InstanceOf(instance)->Update(time, inframe, outframe);
}

// GStreamer calls this one when it is exported; a filter has one input.
void f0r_update2(f0r_instance_t instance, double time, const uint32_t* inframe1,
                 const uint32_t* /*inframe2*/, const uint32_t* /*inframe3*/, uint32_t* outframe) {
  f0r_update(instance, time, inframe1, outframe);
}

}  // extern "C"
