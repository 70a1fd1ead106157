// The filter inside libobs, headless: libobs started with a small canvas on Mesa's software
// OpenGL (under Xvfb), only the image source's module and ours loaded, a scene holding an image
// source with the filter on it. Every output frame the scene is rendered into a texture and read
// back on OBS's graphics thread, and the frames must equal spumora-render's at the same frame
// numbers (counted from OBS's own ticks), rate and settings. What the test changes between frames
// it changes in a tick callback, where OBS is between frames.
//
// The filter shows the effect's frame over a picture two output frames after the picture was
// drawn (its pipeline: staged, then rendered on its own thread). So the frame read back at step s
// is the effect's frame of step s - 2 over step s - 2's picture, where the filter was on the
// source at steps s - 2 to s and the picture kept its size; elsewhere it is the picture unchanged.
// Before each frame the test waits for the filter's thread (its spumora_finish_frames procedure),
// so that every frame is through in time however busy the machine is.
//
//   obs_filter_test CASE SPUMORA_RENDER MODULE DATA_DIR WORK_DIR
#include <obs.h>
#include <unistd.h>
#include <util/platform.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "obs/tests/obs_session.h"

namespace obs_test {
namespace {

constexpr uint32_t kFps = 120;

// OBS's image source hands its picture premultiplied, each colour rounded to the nearest of
// colour x alpha / 255; the filter gives the effect the straight colours nearest to those, and
// lays the effect's straight output back premultiplied the same way.
Image Premultiplied(Image image) {
  for (size_t i = 0; i < image.rgba.size(); i += 4)
    for (size_t c = 0; c < 3; ++c)
      image.rgba[i + c] = uint8_t(std::lround(image.rgba[i + c] * image.rgba[i + 3] / 255.0));
  return image;
}

Image Straight(Image image) {
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    const double alpha = image.rgba[i + 3];
    for (size_t c = 0; c < 3; ++c)
      image.rgba[i + c] =
          alpha == 0
              ? 0
              : uint8_t(std::min(255.0, std::floor(image.rgba[i + c] * 255.0 / alpha + 0.5)));
  }
  return image;
}

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

constexpr int kDelayFrames = 2;

// One rendered output frame: the number on the output's grid of the frame it shows and its pixels.
struct Shot {
  int64_t frame;
  bool filtered;  // the effect's frame over `input`, else `input` unchanged
  std::string input;
  Image image;
};

// What the test did at one step: the output frame's number, whether the filter was on and what
// the picture was.
struct Step {
  int64_t frame;
  bool attached;
  std::string input;
  uint32_t width;
  uint32_t height;
};

// What a case does: the filter's settings, what changes at which rendered frame (counted from the
// filter's first), how many frames it renders and how the references are rendered.
struct Case {
  std::string name;
  std::vector<std::pair<const char*, double>> settings;  // numbers
  std::vector<std::pair<const char*, long long>> choices;
  int frames = 12;
  bool direct = false;  // the source drawn alone (blending off), not through the scene
  bool translucent = false;
  std::string render_options;  // spumora-render's options for the settings
  // The picture comes from an asynchronous source of the test's own, in place of the image
  // source: an RGBA frame with straight alpha handed to libobs on the CPU at every tick.
  bool asynchronous = false;
};

struct Harness {
  Case test;
  std::string render_program;
  std::string work;
  obs_source_t* image = nullptr;
  obs_source_t* filter = nullptr;
  obs_scene_t* scene = nullptr;
  gs_texrender_t* texrender = nullptr;
  gs_stagesurf_t* stage = nullptr;

  // The graphics thread's, until `done`.
  int step = -1;  // the rendered frame the next render is, from the filter's first (0)
  bool started = false;
  double elapsed = 0.0;
  bool attached = false;
  std::string input;
  Image camera_frame;  // what the asynchronous source hands libobs at every tick
  std::map<int, std::function<void(Harness&)>> actions;  // before rendered frame k
  std::vector<std::pair<int, double>> speeds;            // Bubble Speed set before rendered frame k
  std::vector<Step> steps;
  int view_failures = 0;
  std::vector<Shot> shots;
  std::vector<long> resident;  // KiB after each frame in the leak case
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

void Attach(Harness& h) {
  obs_source_filter_add(h.image, h.filter);
  h.attached = true;
}

void Detach(Harness& h) {
  obs_source_filter_remove(h.image, h.filter);
  h.attached = false;
}

void SetInput(Harness& h, const std::string& path) {
  obs_data_t* settings = obs_data_create();
  obs_data_set_string(settings, "file", path.c_str());
  obs_source_update(h.image, settings);
  obs_data_release(settings);
  h.input = path;
}

void SetSpeed(Harness& h, double speed) {
  obs_data_t* change = obs_data_create();
  obs_data_set_double(change, "bubble_speed", speed);
  obs_source_update(h.filter, change);
  obs_data_release(change);
}

// Every picture handed to the filter's thread rendered.
void FinishFrames(Harness& h) {
  calldata_t data{};
  if (!proc_handler_call(obs_source_get_proc_handler(h.filter), "spumora_finish_frames", &data))
    std::fprintf(stderr, "the filter has no spumora_finish_frames procedure\n");
  calldata_free(&data);
}

// As a camera does: a new frame stamped with the time it was taken. libobs keeps a source's
// frame for the one tick that shows it and drops it at the next, and only a frame that comes at
// a tick after the filter is on reaches the filter, so a frame handed once is lost whenever
// OBS's ticks get to it before the filter is on or the source is first drawn (under load).
void OutputFrame(Harness& h) {
  obs_source_frame frame{};
  frame.data[0] = h.camera_frame.rgba.data();
  frame.linesize[0] = h.camera_frame.width * 4;
  frame.width = h.camera_frame.width;
  frame.height = h.camera_frame.height;
  frame.format = VIDEO_FORMAT_RGBA;
  frame.timestamp = os_gettime_ns();
  frame.full_range = true;
  obs_source_output_video(h.image, &frame);
}

void OnTick(void* param, float seconds) {
  auto& h = *static_cast<Harness*>(param);
  if (h.done) return;
  FinishFrames(h);
  // Tick callbacks run before libobs ticks the sources: the frame is there for this tick.
  if (h.test.asynchronous) OutputFrame(h);
  if (h.started) h.elapsed += double(seconds);
  const auto action = h.actions.find(h.step + 1);
  if (action != h.actions.end()) action->second(h);
}

bool ReadBack(Harness& h, uint32_t width, uint32_t height, Image& image) {
  if (!h.stage || gs_stagesurface_get_width(h.stage) != width ||
      gs_stagesurface_get_height(h.stage) != height) {
    gs_stagesurface_destroy(h.stage);
    h.stage = gs_stagesurface_create(width, height, GS_RGBA);
  }
  gs_stage_texture(h.stage, gs_texrender_get_texture(h.texrender));
  uint8_t* data = nullptr;
  uint32_t line = 0;
  if (!gs_stagesurface_map(h.stage, &data, &line)) return false;
  image = Image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(&image.rgba[size_t(y) * width * 4], data + size_t(y) * line, size_t(width) * 4);
  gs_stagesurface_unmap(h.stage);
  return true;
}

// The scene (or the source alone, blending off) drawn into the test's texture.
bool DrawPicture(Harness& h, uint32_t width, uint32_t height) {
  gs_texrender_reset(h.texrender);
  if (!gs_texrender_begin(h.texrender, width, height)) return false;
  vec4 clear{};
  gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
  gs_ortho(0.0f, float(width), 0.0f, float(height), -100.0f, 100.0f);
  gs_blend_state_push();
  if (h.test.direct) {
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
    obs_source_video_render(h.image);
  } else {
    obs_source_video_render(obs_scene_get_source(h.scene));
  }
  gs_blend_state_pop();
  gs_texrender_end(h.texrender);
  return true;
}

void OnDraw(void* param, uint32_t, uint32_t) {
  auto& h = *static_cast<Harness*>(param);
  if (h.done || h.step + 1 >= h.test.frames) return;
  ++h.step;
  const uint32_t width = obs_source_get_width(h.image);
  const uint32_t height = obs_source_get_height(h.image);
  if (!DrawPicture(h, width, height)) return;
  h.steps.push_back(
      {h.started ? std::llround(h.elapsed * kFps) : 0, h.attached, h.input, width, height});
  h.started = true;
  Shot shot{h.steps.back().frame, false, h.input, {}};
  // By the frames drawn: a step whose texture could not be begun drew nothing.
  const size_t now = h.steps.size() - 1;
  if (now >= size_t{kDelayFrames}) {
    const Step& drawn = h.steps[now - kDelayFrames];
    bool through = true;  // on the source and the picture's size since it was drawn
    for (size_t k = now - kDelayFrames; k <= now; ++k) {
      const Step& between = h.steps[k];
      through = through && between.attached && between.width == drawn.width &&
                between.height == drawn.height;
    }
    if (through) shot = {drawn.frame, true, drawn.input, {}};
  }
  if (h.test.name == "leak") {
    h.resident.push_back(ResidentKiB());
  } else if (!ReadBack(h, width, height, shot.image)) {
    std::fprintf(stderr, "frame %d: the stage surface cannot be mapped\n", h.step);
  }
  // A second view of the same output frame (a preview beside the program) shows the same.
  Image again;
  if (h.test.name == "views" &&
      (!DrawPicture(h, width, height) || !ReadBack(h, width, height, again) ||
       again.rgba != shot.image.rgba)) {
    std::fprintf(stderr, "frame %d: the second view differs from the first\n", h.step);
    ++h.view_failures;
  }
  h.shots.push_back(std::move(shot));
  if (h.step + 1 == h.test.frames) {
    std::lock_guard lock(h.mutex);
    h.done = true;
    h.finished.notify_all();
  }
}

// A source that shows what the test hands libobs with obs_source_output_video, as a camera does.
obs_source_t* AsynchronousSource() {
  static obs_source_info info = [] {
    obs_source_info source{};
    source.id = "spumora_test_frames";
    source.type = OBS_SOURCE_TYPE_INPUT;
    source.output_flags = OBS_SOURCE_ASYNC_VIDEO;
    source.get_name = [](void*) { return "Frames"; };
    source.create = [](obs_data_t*, obs_source_t* self) -> void* { return self; };
    source.destroy = [](void*) {};
    return source;
  }();
  obs_register_source(&info);
  return obs_source_create_private(info.id, "frames", nullptr);
}

int Run(Harness& h, const std::string& module, const std::string& data) {
  const Image first = Pattern(64, 40, h.test.translucent);
  const std::string first_path = h.work + "/input.png";
  const std::string second_path = h.work + "/input_wide.png";
  if (!WritePng(first_path, first) || !WritePng(second_path, Pattern(80, 36, false))) return 1;
  if (!StartObs(module, data, 96, 64, kFps)) return 77;

  if (h.test.asynchronous) {
    h.image = AsynchronousSource();
    h.camera_frame = first;
  } else {
    obs_data_t* image_settings = obs_data_create();
    obs_data_set_string(image_settings, "file", first_path.c_str());
    h.image = obs_source_create_private("image_source", "picture", image_settings);
    obs_data_release(image_settings);
  }
  h.input = first_path;
  obs_data_t* settings = obs_data_create();
  for (const auto& [key, value] : h.test.settings) obs_data_set_double(settings, key, value);
  for (const auto& [key, value] : h.test.choices) obs_data_set_int(settings, key, value);
  obs_data_set_bool(settings, "draft_when_behind", false);
  h.filter = obs_source_create_private("spumora_filter", "bubbles", settings);
  obs_data_release(settings);
  h.scene = obs_scene_create_private("scene");
  if (!h.image || !h.filter || !h.scene) {
    std::fprintf(stderr, "the sources cannot be made\n");
    return 1;
  }
  obs_scene_add(h.scene, h.image);
  obs_enter_graphics();
  h.texrender = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
  obs_leave_graphics();

  h.actions[0] = Attach;
  if (h.test.name == "speed") {
    h.speeds = {{6, 3.0}};
  } else if (h.test.name == "inflight") {
    // Changes while the frames before are still staged or rendering: each frame keeps the
    // settings it was drawn with. Then the picture changes size with frames in flight.
    h.speeds = {{5, 3.0}, {6, 0.5}, {9, 2.0}};
    h.actions[10] = [second_path](Harness& harness) { SetInput(harness, second_path); };
  } else if (h.test.name == "resize") {
    h.actions[6] = [second_path](Harness& harness) { SetInput(harness, second_path); };
  } else if (h.test.name == "readd") {
    h.actions[4] = Detach;
    h.actions[8] = Attach;
  }

  for (const auto& [step, speed] : h.speeds) {
    auto& action = h.actions[step];
    action = [before = action, speed = speed](Harness& harness) {
      if (before) before(harness);
      SetSpeed(harness, speed);
    };
  }

  obs_add_tick_callback(OnTick, &h);
  obs_add_main_render_callback(OnDraw, &h);
  {
    std::unique_lock lock(h.mutex);
    const auto limit = std::chrono::seconds(60 + h.test.frames / 20);
    if (!h.finished.wait_for(lock, limit, [&] { return h.done; })) {
      std::fprintf(stderr, "OBS rendered %d of %d frames in time\n", h.step + 1, h.test.frames);
      return 1;
    }
  }
  obs_remove_main_render_callback(OnDraw, &h);
  obs_remove_tick_callback(OnTick, &h);
  return 0;
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// spumora-render's frames for the shots that had the filter on `input`, by frame number.
bool RenderReferences(const Harness& h, const std::string& input, const std::string& speed_keys,
                      std::map<int64_t, Image>& references) {
  std::string frames;
  for (const Shot& shot : h.shots) {
    if (!shot.filtered || shot.input != input || references.count(shot.frame)) continue;
    references[shot.frame] = {};
    frames += (frames.empty() ? "" : ",") + std::to_string(shot.frame);
  }
  if (frames.empty()) return true;
  const std::string pattern =
      h.work + "/ref_" + std::to_string(std::hash<std::string>{}(input)) + "_########.png";
  // A translucent picture of the image source reaches the effect as the straight colours of
  // OBS's premultiplied ones; an asynchronous source's frame reaches it as it is.
  std::string seen = input;
  if (h.test.translucent && !h.test.asynchronous) {
    Image picture;
    seen = h.work + "/input_seen.png";
    if (!ReadPng(input, picture) || !WritePng(seen, Straight(Premultiplied(picture)))) return false;
  }
  const std::string command = Quote(h.render_program) + " -q -i " + Quote(seen) + " --fps " +
                              std::to_string(kFps) + " -f " + frames + " -o " + Quote(pattern) +
                              " " + h.test.render_options + speed_keys;
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    return false;
  }
  for (auto& [frame, image] : references) {
    if (!image.rgba.empty()) continue;
    char name[32];
    std::snprintf(name, sizeof name, "%08lld.png", static_cast<long long>(frame));
    std::string path = pattern.substr(0, pattern.size() - 12) + name;
    if (!ReadPng(path, image)) return false;
    if (h.test.translucent) image = Premultiplied(image);
  }
  return true;
}

// The changes of speed as spumora-render's keys: each new value from the frame it was set
// before, the value before held up to the frame before that.
std::string SpeedKeys(const Harness& h) {
  if (h.speeds.empty()) return "";
  std::vector<std::pair<int64_t, double>> keys = {{0, 1.0}};
  for (const auto& [step, speed] : h.speeds) {
    const int64_t frame = h.steps.at(size_t(step)).frame;
    if (keys.back().first < frame - 1) keys.push_back({frame - 1, keys.back().second});
    keys.push_back({frame, speed});
  }
  std::string text;
  for (const auto& [frame, speed] : keys) {
    char key[64];
    std::snprintf(key, sizeof key, "%s%lld:%g", text.empty() ? "" : ",",
                  static_cast<long long>(frame), speed);
    text += key;
  }
  return " --bubble-speed " + text;
}

int Compare(const Harness& h) {
  const std::string speed_keys = SpeedKeys(h);
  int failures = 0;
  int bubbled = 0;  // filtered frames that are not the picture: the bubbles are there
  std::map<std::string, std::map<int64_t, Image>> references;
  for (const Shot& shot : h.shots) {
    auto& by_frame = references[shot.input];
    Image picture;
    if (!ReadPng(shot.input, picture)) return 1;
    if (shot.filtered) bubbled += picture.rgba != shot.image.rgba;
    if (!shot.filtered) {
      // Without the filter the picture itself comes through, as the image source shows it.
      if (h.test.translucent && !h.test.asynchronous) picture = Premultiplied(picture);
      if (picture.rgba != shot.image.rgba) {
        std::fprintf(stderr, "frame %lld without the filter is not the picture\n",
                     static_cast<long long>(shot.frame));
        ++failures;
      }
      continue;
    }
    if (!by_frame.count(shot.frame) && !RenderReferences(h, shot.input, speed_keys, by_frame))
      return 1;
    const Image& expected = by_frame.at(shot.frame);
    if (expected.width != shot.image.width || expected.height != shot.image.height ||
        expected.rgba != shot.image.rgba) {
      size_t differing = 0;
      for (size_t i = 0; i < expected.rgba.size() && i < shot.image.rgba.size(); ++i)
        differing += expected.rgba[i] != shot.image.rgba[i];
      std::fprintf(stderr, "frame %lld (%ux%u) differs from spumora-render's (%ux%u): %zu bytes\n",
                   static_cast<long long>(shot.frame), shot.image.width, shot.image.height,
                   expected.width, expected.height, differing);
      ++failures;
    }
  }
  std::fprintf(stderr, "%s: %zu frames (", h.test.name.c_str(), h.shots.size());
  for (const Shot& shot : h.shots)
    std::fprintf(stderr, " %lld%s", static_cast<long long>(shot.frame), shot.filtered ? "" : "-");
  std::fprintf(stderr, " ), %d with bubbles, %d differ\n", bubbled, failures);
  return failures || h.view_failures || bubbled == 0 ? 1 : 0;
}

int CheckMemory(const Harness& h) {
  // Past the first frames (the textures, the instance, the driver's caches) memory stays flat.
  const long settled = h.resident.at(200);
  const long last = h.resident.back();
  std::fprintf(stderr, "leak: resident %ld KiB after 200 frames, %ld KiB after %zu\n", settled,
               last, h.resident.size());
  return last - settled > 4096 ? 1 : 0;
}

const Case kCases[] = {
    {"liquid", {}, {}, 12, false, false, "--background input"},
    {"metal",
     {{"shutter_angle", 180.0}},
     {{"reflection_type", 2}},
     12,
     false,
     false,
     "--background input --reflection-type metal --shutter-angle 180"},
    {"speed", {}, {}, 14, false, false, "--background input"},
    // The look controls as OBS properties, lent to the effect as spumora-render lends them.
    {"looks",
     {{"seed", 6.0},
      {"size_variation", 0.6},
      {"tint_amount", 0.5},
      {"rim_highlight", 0.8},
      {"emitter_left", 0.1}},
     {},
     12,
     false,
     false,
     "--background input --seed 6 --size-variation 0.6 --tint-amount 0.5 --rim-highlight 0.8 "
     "--emitter-left 0.1"},
    {"resize", {}, {}, 12, false, false, "--background input"},
    {"inflight", {}, {}, 16, false, false, "--background input"},
    {"views", {}, {}, 8, false, false, "--background input"},
    {"readd", {}, {}, 14, false, false, "--background input"},
    {"alpha", {{"bubble_amount", 400.0}}, {{"layering", 1}}, 6, true, true, "--bubble-amount 400"},
    {"leak", {}, {}, 2000, false, false, ""},
    {"async",
     {{"bubble_amount", 400.0}},
     {},
     6,
     true,
     true,
     "--bubble-amount 400 --background input",
     true},
};

}  // namespace
}  // namespace obs_test

int main(int argc, char** argv) {
  using namespace obs_test;
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s CASE SPUMORA_RENDER MODULE DATA_DIR WORK_DIR\n", argv[0]);
    return 2;
  }
  static Harness h;  // OBS's threads may still reach it while libobs shuts down
  for (const Case& test : kCases)
    if (test.name == argv[1]) h.test = test;
  if (h.test.name.empty()) {
    std::fprintf(stderr, "unknown case %s\n", argv[1]);
    return 2;
  }
  h.render_program = argv[2];
  h.work = argv[5];
  int status = Run(h, argv[3], argv[4]);
  if (status == 0) status = h.test.name == "leak" ? CheckMemory(h) : Compare(h);
  if (!obs_initialized()) return status;  // OBS did not start: there is nothing to take down
  if (h.image && h.filter) obs_source_filter_remove(h.image, h.filter);
  obs_source_release(h.filter);
  obs_source_release(h.image);
  obs_scene_release(h.scene);
  obs_enter_graphics();
  gs_texrender_destroy(h.texrender);
  gs_stagesurface_destroy(h.stage);
  obs_leave_graphics();
  obs_shutdown();
  return status;
}
