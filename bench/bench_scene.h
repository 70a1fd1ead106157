// What every scenario renders with: the built module on one stand-in host, the built-in card at
// each depth and resolution, and instances set up with a scenario's controls and timing.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "minihost/host.h"
#include "minihost/module.h"
#include "minihost/world.h"

namespace bench {

inline constexpr int32_t kCardWidth = 1920;
inline constexpr int32_t kCardHeight = 1080;
inline constexpr uint32_t kFramesPerSecond = 25;

// A control by index (1 Bubble Amount ... 7 Shading Type) and its constant value.
struct ControlValue {
  int32_t index;
  double value;
};

struct Scenario {
  minihost::Depth depth = minihost::Depth::k8;
  std::vector<ControlValue> controls;  // the rest keep their defaults
  PF_Fixed shutter_angle = 0;          // 65536 is a full 360-degree shutter
  bool high_quality = true;
  int32_t downsample = 1;  // the layer is rendered at 1 / downsample on both axes
};

// Loaded once for the whole run; the host outlives every instance made from it.
class Scene {
 public:
  static Scene& Get();

  // An instance with the scenario's controls.
  std::unique_ptr<minihost::Instance> NewInstance(const Scenario& scenario);
  // The card at the scenario's depth and resolution, made on first use.
  const minihost::World& Layer(const Scenario& scenario);

 private:
  Scene();
  std::unique_ptr<minihost::EffectModule> module_;
  std::unique_ptr<minihost::Host> host_;
  std::vector<std::pair<std::pair<minihost::Depth, int32_t>, minihost::World>> layers_;
};

// The settings of the scenario's frame `frame`, one layer frame per rendered frame.
minihost::RenderSettings SettingsAt(const Scenario& scenario, int32_t frame);

// Ends the benchmark with an error unless the render succeeded.
bool RenderedCleanly(benchmark::State& state, const minihost::RenderOutput& out);

// Wall time of the timed renders, summed over the iterations.
class RenderClock {
 public:
  template <class Render>
  void Time(Render&& render) {
    const auto start = std::chrono::steady_clock::now();
    render();
    elapsed_ += std::chrono::steady_clock::now() - start;
  }
  double nanoseconds() const { return std::chrono::duration<double, std::nano>(elapsed_).count(); }

 private:
  std::chrono::steady_clock::duration elapsed_{};
};

// What every timed render starts from: an instance with the scenario's controls, the scenario's
// layer, the settings of one frame, an output world reused from one iteration to the next, and
// the clock of the timed renders.
struct BenchRun {
  BenchRun(const Scenario& scenario, int32_t frame)
      : instance(Scene::Get().NewInstance(scenario)),
        layer(Scene::Get().Layer(scenario)),
        settings(SettingsAt(scenario, frame)) {}

  // One timed render of `settings`.
  void Render() {
    clock.Time([&] { instance->Render(layer, settings, out); });
  }

  std::unique_ptr<minihost::Instance> instance;
  const minihost::World& layer;
  minihost::RenderSettings settings;
  minihost::RenderOutput out;
  RenderClock clock;
};

// The pixels the bubbles covered in one frame (one sampling call each) and the time per pixel.
void ReportCoverage(benchmark::State& state, double covered_pixels, const RenderClock& clock);

}  // namespace bench
