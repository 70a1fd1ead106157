// BM_Pipeline/h264_to_prores: what `spumora-render -i clip.mp4 -o out.mov --threads 1` does for a
// frame of a 1920 x 1080 H.264 clip: the frame decoded and converted to RGBA, the effect (default
// controls), and the output converted and encoded as ProRes 4444, all on one thread. The counter
// effect_ms is the effect's share; compare the rest with the ffmpeg command line's own
// transcode, `ffmpeg -threads 1 -i clip.mp4 -c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le
// -threads 1 out.mov` (see docs/performance.md).
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/bench_scene.h"
#include "bench/benchmarks.h"
#include "imageio/clip/clip_io.h"
#include "imageio/image_world.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using minihost::Depth;

constexpr int32_t kClipFrames = 12;
// The effect at frames 50-61, as BM_Frame times frame 50: bubbles over the whole height.
constexpr int32_t kFirstFrame = 50;

fs::path ClipFolder() {
  return fs::temp_directory_path() / ("spumora-bench-clip-" + std::to_string(getpid()));
}

// The card as an H.264 clip, made once with the renderer's own writer.
const fs::path& H264Clip() {
  static const fs::path clip = [] {
    fs::create_directories(ClipFolder());
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(ClipFolder(), ignored);
    });
    const fs::path path = ClipFolder() / "card.mp4";
    const Scenario scenario{Depth::k8, {}, 0, true, 1};
    const imageio::Image card =
        imageio::WorldToImage(Scene::Get().Layer(scenario), imageio::SampleType::kU8);
    imageio::ClipWriteOptions options;
    options.codec = "h264";
    imageio::ClipWriter writer(path, card.width, card.height, options);
    for (int32_t frame = 0; frame < kClipFrames; ++frame) writer.Write(card);
    writer.Finish(true);
    return path;
  }();
  return clip;
}

void PipelineH264ToProres(benchmark::State& state) {
  const Scenario scenario{Depth::k8, {}, 0, true, 1};
  const fs::path input = H264Clip();
  BenchRun run(scenario, kFirstFrame);
  imageio::ClipWriteOptions options;
  options.codec = "prores4444";
  options.threads = 1;
  int64_t frames = 0;
  for (auto _ : state) {
    imageio::ClipReader reader(input, 1, imageio::kDefaultMaxImageSize);
    imageio::ClipWriter writer(ClipFolder() / "out.mov", reader.info().width, reader.info().height,
                               options);
    for (int32_t frame = 0; frame < kClipFrames; ++frame) {
      const minihost::World layer = imageio::ImageToWorld(reader.ReadFrame(frame), Depth::k8);
      run.settings = SettingsAt(scenario, kFirstFrame + frame);
      run.clock.Time([&] { run.instance->Render(layer, run.settings, run.out); });
      writer.Write(imageio::WorldToImage(run.out.world, imageio::SampleType::kU8));
    }
    writer.Finish(true);
    frames += kClipFrames;
  }
  if (!RenderedCleanly(state, run.out)) return;
  state.SetItemsProcessed(frames);
  state.counters["ms_per_frame"] = benchmark::Counter(
      double(frames) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["effect_ms_per_frame"] = run.clock.nanoseconds() / 1e6 / double(frames);
}

}  // namespace

void RegisterClipBenchmarks() {
  benchmark::RegisterBenchmark("BM_Pipeline/h264_to_prores", PipelineH264ToProres)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace bench
