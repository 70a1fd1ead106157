// The OBS module: one video filter, "spumora_filter". Each frame the filter draws the picture
// beneath it (its target: the source, or the filter before it) into a texture with blending off,
// reads it back through a stage surface, renders the effect over it on the CPU and draws the
// result. On an asynchronous source (a camera, a media file) the filter takes the source's CPU
// frame as libobs hands it (filter_video), converted once (async_frames.h), in place of drawing
// and reading back. OBS's pictures hold premultiplied colour (its image sources premultiply on load
// and its scenes lay sources over each other as premultiplied), so the picture is made straight for
// the effect, which takes and gives straight alpha, and its output premultiplied before it is
// drawn.
#include <obs-module.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <numeric>
#include <vector>

#include "obs/async_frames.h"
#include "obs/filter_properties.h"
#include "obs/live_filter.h"

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("spumora", "en-US")

namespace spumora::obs {
namespace {

struct Filter {
  obs_source_t* source = nullptr;
  LiveFilter live;
  gs_texrender_t* capture = nullptr;
  gs_stagesurf_t* stage = nullptr;
  gs_texture_t* result = nullptr;
  uint32_t result_width = 0;
  uint32_t result_height = 0;
  std::vector<uint8_t> pixels;  // the effect's output, premultiplied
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

void* CreateFilter(obs_data_t* settings, obs_source_t* source) {
  try {
    auto* filter = new Filter;
    filter->source = source;
    filter->live.Update(SettingsFrom(settings));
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
  gs_stagesurface_destroy(filter->stage);
  gs_texture_destroy(filter->result);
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
bridge::FrameRate OutputRate(double& frame_seconds) {
  obs_video_info video{};
  if (!obs_get_video_info(&video) || video.fps_num == 0 || video.fps_den == 0) {
    frame_seconds = 1.0 / 30.0;
    return bridge::FrameRate{30, 1};
  }
  const uint32_t common = std::gcd(video.fps_num, video.fps_den);
  frame_seconds = double(video.fps_den) / double(video.fps_num);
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

bool EnsureStage(Filter& filter, uint32_t width, uint32_t height) {
  if (filter.stage && gs_stagesurface_get_width(filter.stage) == width &&
      gs_stagesurface_get_height(filter.stage) == height)
    return true;
  gs_stagesurface_destroy(filter.stage);
  filter.stage = gs_stagesurface_create(width, height, GS_RGBA);
  return filter.stage != nullptr;
}

bool EnsureResult(Filter& filter, uint32_t width, uint32_t height) {
  if (filter.result && filter.result_width == width && filter.result_height == height) return true;
  gs_texture_destroy(filter.result);
  filter.result = gs_texture_create(width, height, GS_RGBA, 1, nullptr, GS_DYNAMIC);
  filter.result_width = filter.result ? width : 0;
  filter.result_height = filter.result ? height : 0;
  return filter.result != nullptr;
}

bridge::PixelView PremultipliedRgba(uint8_t* top_row, ptrdiff_t row_bytes, uint32_t width,
                                    uint32_t height) {
  bridge::PixelView view{top_row, row_bytes, int32_t(width), int32_t(height)};
  view.premultiplied = true;
  return view;
}

// The source's frame is the picture beneath the filter only where the filter sits on the source
// itself (no filter between draws over it) and the frame is the size the source shows.
bool RenderFromFrame(Filter& filter, obs_source_t* target, uint32_t width, uint32_t height) {
  obs_source_t* parent = obs_filter_get_parent(filter.source);
  if (target != parent || !(obs_source_get_output_flags(parent) & OBS_SOURCE_ASYNC)) return false;
  std::lock_guard lock(filter.frame_mutex);
  if (filter.frame.empty() || filter.frame_width != width || filter.frame_height != height)
    return false;
  filter.pixels.resize(size_t(width) * height * 4);
  const bridge::PixelView picture{filter.frame.data(), ptrdiff_t(width) * 4, int32_t(width),
                                  int32_t(height)};
  const bridge::PixelView result =
      PremultipliedRgba(filter.pixels.data(), ptrdiff_t(width) * 4, width, height);
  double frame_seconds = 0.0;
  const bridge::FrameRate rate = OutputRate(frame_seconds);
  filter.live.Render(picture, rate, frame_seconds, result);
  return true;
}

// The picture read back, the effect over it into `pixels`; false where nothing could be read.
bool RenderEffect(Filter& filter, uint32_t width, uint32_t height) {
  gs_stage_texture(filter.stage, gs_texrender_get_texture(filter.capture));
  uint8_t* mapped = nullptr;
  uint32_t line_bytes = 0;
  if (!gs_stagesurface_map(filter.stage, &mapped, &line_bytes)) return false;
  filter.pixels.resize(size_t(width) * height * 4);
  const bridge::PixelView picture = PremultipliedRgba(mapped, ptrdiff_t(line_bytes), width, height);
  const bridge::PixelView target =
      PremultipliedRgba(filter.pixels.data(), ptrdiff_t(width) * 4, width, height);
  double frame_seconds = 0.0;
  const bridge::FrameRate rate = OutputRate(frame_seconds);
  filter.live.Render(picture, rate, frame_seconds, target);
  gs_stagesurface_unmap(filter.stage);
  return true;
}

void DrawResult(Filter& filter, uint32_t width, uint32_t height) {
  gs_texture_set_image(filter.result, filter.pixels.data(), width * 4, false);
  gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
  gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), filter.result);
  while (gs_effect_loop(effect, "Draw")) gs_draw_sprite(filter.result, 0, width, height);
}

void RenderFilter(void* data, gs_effect_t*) {
  auto& filter = *static_cast<Filter*>(data);
  obs_source_t* target = obs_filter_get_target(filter.source);
  const uint32_t width = target ? obs_source_get_base_width(target) : 0;
  const uint32_t height = target ? obs_source_get_base_height(target) : 0;
  try {
    const bool sized = width > 0 && height > 0 && width <= INT32_MAX / 4 &&
                       height <= INT32_MAX / 4 && EnsureResult(filter, width, height);
    if (sized && (RenderFromFrame(filter, target, width, height) ||
                  (CapturePicture(filter, width, height) && EnsureStage(filter, width, height) &&
                   RenderEffect(filter, width, height)))) {
      DrawResult(filter, width, height);
      return;
    }
  } catch (const std::bad_alloc&) {
    blog(LOG_ERROR, "spumora: out of memory for a %ux%u frame", width, height);
  }
  obs_source_skip_video_filter(filter.source);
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
    return filter;
  }();
  obs_register_source(&info);
  return true;
}
