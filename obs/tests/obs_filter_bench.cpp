// The filter's goals inside libobs under the same software OpenGL as its tests (a benchmark, not
// a test): a 1920x1080 image source with the filter in a scene that OBS renders as its output.
//
//   obs_filter_bench liquid|metal MODULE DATA_DIR WORK_DIR [FRAMES]
//   obs_filter_bench cpu
//
// liquid: the default controls at 60 fps; metal: metal with a 180 degree shutter at 30 fps.
// First the frame's path on OBS's graphics thread: the picture beneath the filter drawn and read
// back, with the filter and without, each frame timed through a read-back of the result (so the
// GPU's work is in it), and two copies of a 1080p frame in memory for comparison. With the
// filter that path is the picture drawn and staged, the one staged before read and handed to the
// filter's thread, and the finished frame uploaded and drawn; the effect runs on the filter's
// thread meanwhile. Then FRAMES frames (600 by default) of OBS's own render loop with the scene
// as its output, without the filter and with it, and the frames it missed
// (obs_get_lagged_frames) while they ran. `cpu` times the filter's thread's part alone, without
// OBS: a premultiplied 1080p picture made straight, the effect with the default controls over
// it, laid over the picture and premultiplied again, as BM_Frame/liquid/8 plus the copies in and
// out.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "obs/filter_properties.h"
#include "obs/live_filter.h"
#include "obs/tests/obs_session.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr int kTimedFrames = 120;
// libobs names its graphics thread so (the kernel keeps 15 characters of a name).
constexpr const char* kGraphicsThread = "libobs: graphic";

struct Bench {
  obs_source_t* image = nullptr;
  obs_source_t* filter = nullptr;
  gs_texrender_t* texrender = nullptr;
  gs_stagesurf_t* stage = nullptr;
  bool filtered = false;
  std::vector<double> without_ms;
  std::vector<double> with_ms;
  int counted = 0;  // output frames seen in the second part
  int to_count = 0;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

// One frame of the image source (with the filter when it is on) drawn and read back, timed.
void TimeOneFrame(Bench& b) {
  const Clock::time_point start = Clock::now();
  gs_texrender_reset(b.texrender);
  if (!gs_texrender_begin(b.texrender, kWidth, kHeight)) return;
  vec4 clear{};
  gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
  gs_ortho(0.0f, float(kWidth), 0.0f, float(kHeight), -100.0f, 100.0f);
  gs_blend_state_push();
  gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
  obs_source_video_render(b.image);
  gs_blend_state_pop();
  gs_texrender_end(b.texrender);
  gs_stage_texture(b.stage, gs_texrender_get_texture(b.texrender));
  uint8_t* data = nullptr;
  uint32_t line = 0;
  if (gs_stagesurface_map(b.stage, &data, &line)) gs_stagesurface_unmap(b.stage);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  (b.filtered ? b.with_ms : b.without_ms).push_back(ms);
}

void OnDraw(void* param, uint32_t, uint32_t) {
  auto& b = *static_cast<Bench*>(param);
  std::lock_guard lock(b.mutex);
  if (b.done) return;
  if (b.to_count == 0) {
    if (!b.filtered && b.without_ms.size() == kTimedFrames) {
      obs_source_filter_add(b.image, b.filter);
      b.filtered = true;
    }
    TimeOneFrame(b);
    if (b.with_ms.size() == kTimedFrames) b.done = true;
  } else if (++b.counted == b.to_count) {
    b.done = true;
  }
  if (b.done) b.finished.notify_all();
}

bool Wait(Bench& b, int seconds) {
  std::unique_lock lock(b.mutex);
  return b.finished.wait_for(lock, std::chrono::seconds(seconds), [&] { return b.done; });
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

double TwoFrameCopiesMs() {
  std::vector<uint8_t> a(size_t(kWidth) * kHeight * 4, 1), c(a.size());
  std::vector<double> times;
  for (int i = 0; i < 20; ++i) {
    const Clock::time_point start = Clock::now();
    std::memcpy(c.data(), a.data(), a.size());
    std::memcpy(a.data(), c.data(), a.size());
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return Median(times);
}

struct LoopRun {
  bool ran = false;
  int counted = 0;
  uint32_t missed = 0;
  uint32_t total = 0;
  double graphics_cpu_ms = 0.0;  // OBS's graphics thread on a CPU, a frame
  double process_cpu_ms = 0.0;   // every thread of the process on a CPU, a frame
};

// Nanoseconds on a CPU so far of this process's thread named `name` (the first, from
// /proc/self/task/*/comm and schedstat); -1 if there is none.
double CpuNanoseconds(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (!std::getline(comm, line) || line != name) continue;
    std::ifstream stat(task.path() / "schedstat");
    double ns = -1;
    return stat >> ns ? ns : -1;
  }
  return -1;
}

// All threads' time on a CPU so far, from getrusage.
double ProcessCpuNanoseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ns = [](const timeval& t) { return double(t.tv_sec) * 1e9 + double(t.tv_usec) * 1e3; };
  return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// `frames` output frames of OBS's loop with the scene as the output, and the frames it missed.
LoopRun RunLoop(Bench& b, obs_scene_t* scene, int frames) {
  {
    std::lock_guard lock(b.mutex);
    b.done = false;
    b.counted = 0;
    b.to_count = frames;
  }
  const uint32_t lagged_before = obs_get_lagged_frames();
  const uint32_t total_before = obs_get_total_frames();
  const double graphics_before = CpuNanoseconds(kGraphicsThread);
  const double process_before = ProcessCpuNanoseconds();
  obs_set_output_source(0, obs_scene_get_source(scene));
  LoopRun run;
  run.ran = Wait(b, 600);
  obs_set_output_source(0, nullptr);
  run.missed = obs_get_lagged_frames() - lagged_before;
  run.total = obs_get_total_frames() - total_before;
  const double frames_run = std::max(1.0, double(run.total));
  run.graphics_cpu_ms = (CpuNanoseconds(kGraphicsThread) - graphics_before) / 1e6 / frames_run;
  run.process_cpu_ms = (ProcessCpuNanoseconds() - process_before) / 1e6 / frames_run;
  std::lock_guard lock(b.mutex);
  run.counted = b.counted;
  return run;
}

// The filter's thread's part of a frame alone (what FramePipeline runs), median ms: the effect with
// `settings` over a premultiplied 1080p picture, laid over it and premultiplied again.
double FilterThreadMs(obs_data_t* settings, uint32_t fps) {
  spumora::obs::LiveFilter filter;
  filter.Update(spumora::obs::SettingsFrom(settings));
  obs_test::Image picture = obs_test::Pattern(kWidth, kHeight, false);
  std::vector<uint8_t> out(picture.rgba.size());
  spumora::bridge::PixelView in{picture.rgba.data(), ptrdiff_t(kWidth) * 4, int32_t(kWidth),
                                int32_t(kHeight)};
  spumora::bridge::PixelView target{out.data(), ptrdiff_t(kWidth) * 4, int32_t(kWidth),
                                    int32_t(kHeight)};
  in.premultiplied = target.premultiplied = true;
  std::vector<double> times;
  for (int frame = 0; frame < kTimedFrames; ++frame) {
    filter.Tick(1.0 / fps);
    const Clock::time_point start = Clock::now();
    if (!filter.Render(in, filter.Order({fps, 1}), target).rendered) return -1.0;
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return Median(times);
}

// The filter's settings for the benchmark's look, over OBS's defaults.
obs_data_t* LookSettings(bool metal) {
  obs_data_t* settings = obs_data_create();
  spumora::obs::SetDefaults(settings);
  if (metal) {
    obs_data_set_int(settings, "reflection_type", 2);
    obs_data_set_double(settings, spumora::obs::kShutterKey, 180.0);
  }
  return settings;
}

int TimeCpuPart() {
  obs_data_t* settings = LookSettings(false);
  const double ms = FilterThreadMs(settings, 60);
  obs_data_release(settings);
  if (ms < 0) return 1;
  std::printf("the filter's CPU part at %ux%u: %.2f ms (median of %d frames)\n", kWidth, kHeight,
              ms, kTimedFrames);
  std::printf("two copies of a 1080p frame:    %.2f ms\n", TwoFrameCopiesMs());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace obs_test;
  if (argc == 2 && std::string(argv[1]) == "cpu") return TimeCpuPart();
  if (argc < 5 || (std::string(argv[1]) != "liquid" && std::string(argv[1]) != "metal")) {
    std::fprintf(stderr, "usage: %s liquid|metal MODULE DATA_DIR WORK_DIR [FRAMES]\n", argv[0]);
    return 2;
  }
  const bool metal = std::string(argv[1]) == "metal";
  const uint32_t fps = metal ? 30 : 60;
  const int frames = argc > 5 ? std::atoi(argv[5]) : 600;
  const std::string picture = std::string(argv[4]) + "/bench_1080p.png";
  if (frames <= 0 || !WritePng(picture, Pattern(kWidth, kHeight, false))) return 2;
  if (!StartObs(argv[2], argv[3], kWidth, kHeight, fps)) return 1;

  static Bench b;  // OBS's threads may reach it while libobs shuts down
  obs_data_t* image_settings = obs_data_create();
  obs_data_set_string(image_settings, "file", picture.c_str());
  b.image = obs_source_create_private("image_source", "picture", image_settings);
  obs_data_release(image_settings);
  obs_data_t* settings = LookSettings(metal);
  const double thread_ms = FilterThreadMs(settings, fps);
  b.filter = obs_source_create_private("spumora_filter", "bubbles", settings);
  obs_data_release(settings);
  obs_scene_t* scene = obs_scene_create_private("scene");
  obs_scene_add(scene, b.image);
  obs_enter_graphics();
  b.texrender = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
  b.stage = gs_stagesurface_create(kWidth, kHeight, GS_RGBA);
  obs_leave_graphics();

  obs_add_main_render_callback(OnDraw, &b);
  if (!Wait(b, 600)) return 1;
  const double without = Median(b.without_ms);
  const double with = Median(b.with_ms);

  // OBS's own loop with the scene as its output and nothing else on its thread: first without
  // the filter (what the machine gives OBS alone), then with it.
  obs_source_filter_remove(b.image, b.filter);
  const LoopRun alone = RunLoop(b, scene, frames);
  obs_source_filter_add(b.image, b.filter);
  const LoopRun filtered = RunLoop(b, scene, frames);
  const bool ran = alone.ran && filtered.ran;
  obs_remove_main_render_callback(OnDraw, &b);

  std::printf("%s at %ux%u, %u fps:\n", metal ? "metal, 180 degree shutter" : "default controls",
              kWidth, kHeight, fps);
  std::printf("  picture drawn and read back:     %.2f ms (median of %d)\n", without, kTimedFrames);
  std::printf("  with the filter:                 %.2f ms\n", with);
  std::printf(
      "  the filter's path:               %.2f ms on OBS's graphics thread (draw, stage, "
      "read, upload)\n",
      with - without);
  std::printf("  the filter's thread:             %.2f ms (effect, composite, copies; alone)\n",
              thread_ms);
  std::printf("  the whole path:                  %.2f ms\n", with - without + thread_ms);
  std::printf("  two copies of a 1080p frame:     %.2f ms\n", TwoFrameCopiesMs());
  std::printf("  OBS's loop without the filter: %d frames rendered, %u missed of %u (%s)\n",
              alone.counted, alone.missed, alone.total, alone.ran ? "done" : "timed out");
  std::printf("  OBS's loop with the filter:    %d frames rendered, %u missed of %u (%s)\n",
              filtered.counted, filtered.missed, filtered.total,
              filtered.ran ? "done" : "timed out");
  std::printf(
      "  on a CPU a frame, without and with the filter: OBS's graphics thread %.2f and "
      "%.2f ms, the process %.2f and %.2f ms\n",
      alone.graphics_cpu_ms, filtered.graphics_cpu_ms, alone.process_cpu_ms,
      filtered.process_cpu_ms);

  obs_source_filter_remove(b.image, b.filter);
  obs_source_release(b.filter);
  obs_source_release(b.image);
  obs_scene_release(scene);
  obs_enter_graphics();
  gs_texrender_destroy(b.texrender);
  gs_stagesurface_destroy(b.stage);
  obs_leave_graphics();
  obs_shutdown();
  return ran ? 0 : 1;
}
