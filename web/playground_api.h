// The browser playground's C interface to the effect, compiled to WebAssembly with the effect and
// the stand-in host linked in. One playground is one effect instance driven as spumora-render
// drives it: the seven controls, the frame rate, depth, shutter angle and quality, the built-in
// card or an RGBA image as the layer, and one frame at a time into RGBA pixels.
//
// Every function that can fail returns 0 on success or -1, and then spumora_last_error() names
// the bad value and what is accepted. Nothing here throws or aborts on a bad argument.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SpumoraPlayground SpumoraPlayground;

// Global set-up, parameter set-up and sequence set-up; null when the effect refuses them, with
// the reason in spumora_startup_error(). The layer starts as the card at 960 x 540.
SpumoraPlayground* spumora_create(void);
const char* spumora_startup_error(void);
void spumora_destroy(SpumoraPlayground* playground);
const char* spumora_last_error(const SpumoraPlayground* playground);

// The registered controls as JSON, read from the instance: an array of objects with index,
// name, option (spumora-render's option), kind ("slider" or "popup"), default, and for sliders
// valid_min, valid_max, slider_min, slider_max, decimals, for pop-ups choices and choice_keys.
const char* spumora_controls_json(SpumoraPlayground* playground);

// A slider's value in its units (within its valid range) or a pop-up's choice number (1 to N).
int spumora_set_control(SpumoraPlayground* playground, int32_t index, double value);

// Frame f renders at time f x frame_step in units of 1 / time_scale seconds (25 and 1 at first).
int spumora_set_frame_rate(SpumoraPlayground* playground, uint32_t time_scale, int32_t frame_step);
// Depth 8, 16 or 32 (float); shutter angle 0 to 720 degrees; high quality 1, draft 0.
int spumora_set_render(SpumoraPlayground* playground, int32_t depth, double shutter_degrees,
                       int32_t high_quality);
// What the bubbles are laid over once the effect has run: 0 nothing (transparent), 1 the layer,
// 2 the opaque colour 0xRRGGBB.
int spumora_set_background(SpumoraPlayground* playground, int32_t kind, uint32_t rgb);

// The built-in card of this size, or straight RGBA8 pixels, rows top first, width x 4 bytes each.
int spumora_use_card(SpumoraPlayground* playground, int32_t width, int32_t height);
int spumora_use_image(SpumoraPlayground* playground, const uint8_t* rgba, int32_t width,
                      int32_t height);

// Renders frame `frame` (0 onwards) at the current settings: the effect's output alone.
int spumora_render_frame(SpumoraPlayground* playground, int32_t frame);
// The last frame rendered, width x height pixels, rows top first; null before the first frame
// (or, with spumora_last_error, when memory runs out). The first request lays the frame over the
// background then set. RGBA8 is rounded from the render depth; float holds a float frame's own
// values and 8 and 16-bit channels over 255 or 32768. Both stay valid until the next render.
int32_t spumora_frame_width(const SpumoraPlayground* playground);
int32_t spumora_frame_height(const SpumoraPlayground* playground);
const uint8_t* spumora_frame_rgba8(SpumoraPlayground* playground);
const float* spumora_frame_rgba_float(SpumoraPlayground* playground);

#ifdef __cplusplus
}
#endif
