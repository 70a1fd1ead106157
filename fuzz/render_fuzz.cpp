// libFuzzer target: the effect's MainEntry, linked in, driven through the stand-in host as an
// in-process module, one instance and one or two frames per input. Beyond what the sanitizers
// catch, an input fails when the effect keeps or misuses anything the host lent it, or writes
// outside a world's pixels.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bridge/effect_driver.h"
#include "bridge/linked_effect.h"
#include "fuzz/render_case.h"

namespace {

constexpr PF_Err kStop = 0x5709;  // what the host answers progress when asked to stop

minihost::Host& TheHost() {
  // Linked in rather than loaded: an instrumented module cannot be linked on its own, since the
  // coverage hooks live in the fuzzer's runtime.
  static minihost::Host host(spumora::bridge::LinkedEffect());
  return host;
}

[[noreturn]] void Fail(const char* what, const std::vector<std::string>& lines = {}) {
  std::fprintf(stderr, "render_fuzz: %s\n", what);
  for (const std::string& line : lines) std::fprintf(stderr, "  %s\n", line.c_str());
  std::abort();
}

void CheckBorrowing(const minihost::Host& host) {
  if (!host.Outstanding().empty())
    Fail("the effect kept what the host lent it", host.Outstanding());
  if (!host.Misuse().empty()) Fail("the effect misused the host", host.Misuse());
}

// A world without pixels has no padding to check, however many empty rows it spans.
void CheckOutput(const minihost::RenderOutput& out) {
  const bool has_pixels = !out.world.empty() && out.world.width() > 0 && out.world.height() > 0;
  if (has_pixels && !out.world.PaddingIntact()) Fail("the effect wrote past a row's pixels");
}

void RenderCase(minihost::Host& host, const fuzz::RenderCase& c) {
  spumora::bridge::EffectDriver effect(host);
  if (!effect.SetUp().ok()) Fail("the effect refused its set-up without a fault");
  for (int32_t index = 1; index <= 7; ++index) effect.SetParam(index, c.controls.values[index - 1]);
  if (c.cache) *static_cast<spumora::BubbleCache*>(*effect.instance().sequence_data()) = *c.cache;
  const minihost::World layer = fuzz::MakeLayer(c.layer);

  minihost::RenderSettings settings = c.settings;
  int32_t progress_calls = 0;
  settings.on_progress = [&](int32_t, int32_t) -> PF_Err {
    return ++progress_calls == c.stop_at_progress ? kStop : PF_Err_NONE;
  };
  if (c.fault) host.AddFault(*c.fault);
  // The frame numbers only name the frames; the settings carry their times.
  minihost::RenderOutput out;
  effect.Render(0, layer, settings, out);
  CheckOutput(out);
  if (c.render_next_frame) {
    settings.current_time += settings.local_time_step;
    effect.Render(1, layer, settings, out);
    CheckOutput(out);
  }
  host.ClearFaults();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const fuzz::RenderCase c = fuzz::DecodeRenderCase(data);
  minihost::Host& host = TheHost();
  RenderCase(host, c);
  CheckBorrowing(host);
  return 0;
}
