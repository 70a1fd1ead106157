// The OBS module: one video filter, "spumora_filter". Each frame the filter draws the picture
// beneath it (its target: the source, or the filter before it) into a texture with blending off
// and stages it for reading back. The effect runs on the filter's own thread (frame_pipeline.h),
// never on OBS's graphics thread, which only copies pictures out and finished frames in, without
// waiting: at the next frame the staged picture, which the GPU has finished by then, is read and
// handed to the thread; at the one after, the effect's frame is uploaded and drawn. So what OBS
// shows at output frame n + 2 is the effect's frame n over the picture of frame n (two frames of
// delay), which is spumora-render's frame n. Until a frame has come through (at the start, after a
// size change or the filter's removal) the picture is drawn unchanged; when the thread is behind,
// the last finished frame stays on screen, and with "draft look when behind" the next pictures
// render the draft look until it keeps up.
//
// On an asynchronous source (a camera, a media file) the filter takes the source's CPU frame as
// libobs hands it (filter_video), converted once (async_frames.h), in place of drawing and reading
// back, with the same delay. OBS's pictures hold premultiplied colour (its image sources
// premultiply on load and its scenes lay sources over each other as premultiplied), so the picture
// is made straight for the effect, which takes and gives straight alpha, and its output
// premultiplied before it is drawn.
#include <obs-module.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <numeric>
#include <vector>

#include "obs/async_frames.h"
#include "obs/filter_properties.h"
#include "obs/frame_pipeline.h"
#include "obs/live_filter.h"

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("spumora", "en-US")

namespace spumora::obs {
namespace {

// A picture drawn at one output frame, read and handed over at the next.
struct Staged {
  enum class From { kNothing, kStage, kFrame };
  From from = From::kNothing;
  FrameOrder order;
  uint32_t width = 0;
  uint32_t height = 0;
  gs_stagesurf_t* stage = nullptr;
  std::vector<uint8_t> frame;  // kFrame: the asynchronous source's frame, straight
};

void RenderPicture(LiveFilter& live, const Picture& picture, FinishedFrame& frame);

struct Filter {
  obs_source_t* source = nullptr;
  LiveFilter live;
  FramePipeline pipeline{[this](const Picture& picture, FinishedFrame& finished_frame) {
    RenderPicture(live, picture, finished_frame);
  }};
  gs_texrender_t* capture = nullptr;
  Staged staged[2];
  int next_slot = 0;  // the slot this output frame's picture is staged in
  // Finished frames are uploaded to the texture not drawn last, so that an upload never waits for
  // the GPU to finish drawing the one before.
  gs_texture_t* results[2] = {nullptr, nullptr};
  int shown = 0;                  // the texture holding the frame shown
  bool result_shown = false;      // results[shown] holds a finished frame (shown at its size)
  FinishedFrame finished;         // the last taken from the pipeline (its buffer reused)
  uint64_t drawn_frame_time = 0;  // the output frame last drawn, by OBS's video time
  bool drawn = false;
  std::atomic<bool> removed{false};  // taken off its source: what is in flight is stale
  // The asynchronous source's current frame as straight RGBA, from filter_video; empty when the
  // source hands none the filter converts.
  std::mutex frame_mutex;
  std::vector<uint8_t> frame;
  uint32_t frame_width = 0;
  uint32_t frame_height = 0;
};

const char* LocaleString(const char* key) {
  const char* text = nullptr;
  return obs_module_get_string(key, &text) ? text : nullptr;
}

const char* FilterName(void*) { return obs_module_text("Spumora"); }

// The filter's procedure "spumora_finish_frames": returns once every picture handed to the
// filter's thread is rendered, for a caller that wants each frame through in turn (a test, an
// offline render) and accepts that OBS's loop waits for it meanwhile.
void FinishFrames(void* data, calldata_t*) { static_cast<Filter*>(data)->pipeline.WaitUntilIdle(); }

void FilterRemoved(void* data, obs_source_t*) { static_cast<Filter*>(data)->removed = true; }

// On the pipeline's thread.
void RenderPicture(LiveFilter& live, const Picture& picture, FinishedFrame& frame) {
  frame.width = picture.width;
  frame.height = picture.height;
  frame.rgba.resize(size_t(picture.width) * picture.height * 4);
  const ptrdiff_t row_bytes = ptrdiff_t(picture.width) * 4;
  bridge::PixelView in{const_cast<uint8_t*>(picture.rgba.data()), row_bytes, int32_t(picture.width),
                       int32_t(picture.height)};
  in.premultiplied = picture.premultiplied;
  bridge::PixelView out{frame.rgba.data(), row_bytes, int32_t(picture.width),
                        int32_t(picture.height)};
  out.premultiplied = true;
  live.Render(in, picture.order, out);
}

void* CreateFilter(obs_data_t* settings, obs_source_t* source) {
  try {
    auto* filter = new Filter;
    filter->source = source;
    filter->live.Update(SettingsFrom(settings));
    proc_handler_add(obs_source_get_proc_handler(source), "void spumora_finish_frames()",
                     FinishFrames, filter);
    return filter;
  } catch (const std::exception& e) {
    blog(LOG_ERROR, "spumora: the filter cannot be made: %s", e.what());
    return nullptr;
  }
}

void DestroyFilter(void* data) {
  auto* filter = static_cast<Filter*>(data);
  obs_enter_graphics();
  gs_texrender_destroy(filter->capture);
  for (Staged& staged : filter->staged) gs_stagesurface_destroy(staged.stage);
  for (gs_texture_t* result : filter->results) gs_texture_destroy(result);
  obs_leave_graphics();
  delete filter;
}

void UpdateFilter(void* data, obs_data_t* settings) {
  try {
    static_cast<Filter*>(data)->live.Update(SettingsFrom(settings));
  } catch (const std::exception& e) {
    blog(LOG_ERROR, "spumora: the settings are kept as they were: %s", e.what());
  }
}

void GetDefaults(obs_data_t* settings) {
  try {
    SetDefaults(settings);
  } catch (const std::exception& e) {
    blog(LOG_ERROR, "spumora: no defaults: %s", e.what());
  }
}

obs_properties_t* GetProperties(void*) {
  try {
    return MakeProperties(LocaleString);
  } catch (const std::exception& e) {
    blog(LOG_ERROR, "spumora: no properties: %s", e.what());
    return obs_properties_create();
  }
}

// The frame libobs is about to show, converted for the effect; the frame itself goes on as it is.
obs_source_frame* FilterFrame(void* data, obs_source_frame* frame) {
  auto& filter = *static_cast<Filter*>(data);
  try {
    std::lock_guard lock(filter.frame_mutex);
    const bool converted = frame && ConvertFrame(*frame, filter.frame);
    filter.frame_width = converted ? frame->width : 0;
    filter.frame_height = converted ? frame->height : 0;
    if (!converted) filter.frame.clear();
  } catch (const std::exception& e) {
    blog(LOG_ERROR, "spumora: the source's frame is drawn and read back instead: %s", e.what());
  }
  return frame;
}

void TickFilter(void* data, float seconds) { static_cast<Filter*>(data)->live.Tick(seconds); }

// The output's rate, reduced (60/1, 30000/1001), as spumora-render's --fps takes it.
bridge::FrameRate OutputRate() {
  obs_video_info video{};
  if (!obs_get_video_info(&video) || video.fps_num == 0 || video.fps_den == 0)
    return bridge::FrameRate{30, 1};
  const uint32_t common = std::gcd(video.fps_num, video.fps_den);
  return bridge::FrameRate{video.fps_num / common, int32_t(video.fps_den / common)};
}

// The target's picture, as it would be drawn without this filter, into `capture`.
bool CapturePicture(Filter& filter, uint32_t width, uint32_t height) {
  if (!filter.capture) filter.capture = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
  if (!filter.capture) return false;
  gs_texrender_reset(filter.capture);
  if (!gs_texrender_begin(filter.capture, width, height)) return false;
  vec4 clear{};
  gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
  gs_ortho(0.0f, float(width), 0.0f, float(height), -100.0f, 100.0f);
  gs_blend_state_push();
  gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
  obs_source_skip_video_filter(filter.source);
  gs_blend_state_pop();
  gs_texrender_end(filter.capture);
  return true;
}

bool EnsureStage(Staged& staged, uint32_t width, uint32_t height) {
  if (staged.stage && gs_stagesurface_get_width(staged.stage) == width &&
      gs_stagesurface_get_height(staged.stage) == height)
    return true;
  gs_stagesurface_destroy(staged.stage);
  staged.stage = gs_stagesurface_create(width, height, GS_RGBA);
  return staged.stage != nullptr;
}

bool EnsureTexture(gs_texture_t*& texture, uint32_t width, uint32_t height) {
  if (texture && gs_texture_get_width(texture) == width && gs_texture_get_height(texture) == height)
    return true;
  gs_texture_destroy(texture);
  texture = gs_texture_create(width, height, GS_RGBA, 1, nullptr, GS_DYNAMIC);
  return texture != nullptr;
}

// The source's frame is the picture beneath the filter only where the filter sits on the source
// itself (no filter between draws over it) and the frame is the size the source shows.
bool TakeSourceFrame(Filter& filter, obs_source_t* target, Staged& staged) {
  obs_source_t* parent = obs_filter_get_parent(filter.source);
  if (target != parent || !(obs_source_get_output_flags(parent) & OBS_SOURCE_ASYNC)) return false;
  std::lock_guard lock(filter.frame_mutex);
  if (filter.frame.empty() || filter.frame_width != staged.width ||
      filter.frame_height != staged.height)
    return false;
  staged.frame.assign(filter.frame.begin(), filter.frame.end());
  return true;
}

// This output frame's picture, staged for the next: the source's CPU frame, or the target drawn
// and copied to a stage surface (which the GPU fills meanwhile).
void StagePicture(Filter& filter, obs_source_t* target, uint32_t width, uint32_t height,
                  const bridge::FrameRate& rate) {
  Staged& staged = filter.staged[filter.next_slot];
  filter.next_slot ^= 1;
  staged.from = Staged::From::kNothing;
  staged.order = filter.live.Order(rate);
  staged.width = width;
  staged.height = height;
  if (TakeSourceFrame(filter, target, staged)) {
    staged.from = Staged::From::kFrame;
  } else if (CapturePicture(filter, width, height) && EnsureStage(staged, width, height)) {
    gs_stage_texture(staged.stage, gs_texrender_get_texture(filter.capture));
    staged.from = Staged::From::kStage;
  }
}

// The picture staged at the output frame before, read and handed to the pipeline, when it is
// still the size the target shows (else its frame would never be shown).
void HandOverStaged(Filter& filter, uint32_t width, uint32_t height) {
  Staged& staged = filter.staged[filter.next_slot ^ 1];
  const Staged::From from = staged.from;
  staged.from = Staged::From::kNothing;
  if (from == Staged::From::kNothing || staged.width != width || staged.height != height) return;
  Picture picture{staged.order, width, height, from == Staged::From::kStage,
                  filter.pipeline.SpareBuffer()};
  const size_t row = size_t(width) * 4;
  if (from == Staged::From::kFrame) {
    std::swap(picture.rgba, staged.frame);
  } else {
    uint8_t* mapped = nullptr;
    uint32_t line_bytes = 0;
    if (!gs_stagesurface_map(staged.stage, &mapped, &line_bytes)) return;
    picture.rgba.resize(row * height);
    for (uint32_t y = 0; y < height; ++y)
      std::memcpy(picture.rgba.data() + y * row, mapped + size_t(y) * line_bytes, row);
    gs_stagesurface_unmap(staged.stage);
  }
  filter.pipeline.Hand(std::move(picture));
}

// The newest finished frame into the texture not drawn last, which it is drawn from on.
void UploadFinished(Filter& filter) {
  if (!filter.pipeline.TakeFinished(filter.finished)) return;
  const FinishedFrame& frame = filter.finished;
  gs_texture_t*& texture = filter.results[filter.shown ^ 1];
  if (frame.width == 0 || frame.height == 0 || !EnsureTexture(texture, frame.width, frame.height))
    return;
  gs_texture_set_image(texture, frame.rgba.data(), frame.width * 4, false);
  filter.shown ^= 1;
  filter.result_shown = true;
}

// What is in flight belongs to a picture no longer beneath the filter.
void ForgetInFlight(Filter& filter) {
  filter.pipeline.Forget();
  for (Staged& staged : filter.staged) staged.from = Staged::From::kNothing;
  filter.result_shown = false;
}

// The last finished frame where it is the target's size, else the picture unchanged.
void DrawShown(Filter& filter, uint32_t width, uint32_t height) {
  gs_texture_t* result = filter.results[filter.shown];
  if (!filter.result_shown || gs_texture_get_width(result) != width ||
      gs_texture_get_height(result) != height) {
    obs_source_skip_video_filter(filter.source);
    return;
  }
  gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
  gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), result);
  while (gs_effect_loop(effect, "Draw")) gs_draw_sprite(result, 0, width, height);
}

void RenderFilter(void* data, gs_effect_t*) {
  auto& filter = *static_cast<Filter*>(data);
  obs_source_t* target = obs_filter_get_target(filter.source);
  const uint32_t width = target ? obs_source_get_base_width(target) : 0;
  const uint32_t height = target ? obs_source_get_base_height(target) : 0;
  if (width == 0 || height == 0 || width > INT32_MAX / 4 || height > INT32_MAX / 4) {
    obs_source_skip_video_filter(filter.source);
    return;
  }
  // A second view of the same output frame (a source in two scenes, the preview and the program)
  // shows what the first did: the frame's picture is staged once.
  const uint64_t frame_time = obs_get_video_frame_time();
  if (filter.drawn && frame_time == filter.drawn_frame_time) {
    DrawShown(filter, width, height);
    return;
  }
  filter.drawn = true;
  filter.drawn_frame_time = frame_time;
  if (filter.removed.exchange(false)) ForgetInFlight(filter);
  try {
    const bridge::FrameRate rate = OutputRate();
    // What finished is taken before this frame's hand-over, so that a frame is shown two output
    // frames after its picture was drawn however fast the thread is.
    UploadFinished(filter);
    HandOverStaged(filter, width, height);
    StagePicture(filter, target, width, height, rate);
  } catch (const std::bad_alloc&) {
    blog(LOG_ERROR, "spumora: out of memory for a %ux%u frame", width, height);
    ForgetInFlight(filter);
  }
  DrawShown(filter, width, height);
}

}  // namespace
}  // namespace spumora::obs

bool obs_module_load(void) {
  using namespace spumora::obs;
  static obs_source_info info = [] {
    obs_source_info filter{};
    filter.id = "spumora_filter";
    filter.type = OBS_SOURCE_TYPE_FILTER;
    filter.output_flags = OBS_SOURCE_VIDEO;
    filter.get_name = FilterName;
    filter.create = CreateFilter;
    filter.destroy = DestroyFilter;
    filter.update = UpdateFilter;
    filter.get_defaults = GetDefaults;
    filter.get_properties = GetProperties;
    filter.video_tick = TickFilter;
    filter.video_render = RenderFilter;
    filter.filter_video = FilterFrame;
    filter.filter_remove = FilterRemoved;
    return filter;
  }();
  obs_register_source(&info);
  return true;
}
