/*
 * Holds the state of one effect instance behind a C handle and turns its rendered frames into RGBA
 * pixels. Setters check their arguments and store controls, settings, background and layer source
 * in the handle; a new source or depth rebuilds the layer at once. A render reads that state into
 * a new output frame and empties the pixel buffers. The pixel getters then composite the
 * background and convert the frame on demand, so a successful render must come before them. Calls
 * that go through Guarded report failure as -1 with a message kept in the handle.
 */
#include "web/playground_api.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "bridge/controls.h"
#include "bridge/effect_driver.h"
#include "bridge/frame_time.h"
#include "bridge/linked_effect.h"
#include "imageio/composite_background.h"
#include "imageio/image_world.h"
#include "imageio/test_card.h"
#include "imageio/world_pixel.h"
#include "minihost/host.h"

namespace {

namespace bridge = spumora::bridge;

// At this limit width x height x 4 is 268435456 samples, or 1 GiB as floats, which still fits a
// 32-bit size_t.
constexpr int32_t kMaxLayerSide = 8192;  // a browser tab's memory, at float, holds this
// The numbers are part of the C interface: spumora_set_background casts its checked argument
// straight to this type, so a new value needs its range check widened too.
enum class Background { kNone = 0, kLayer = 1, kColour = 2 };

// Where the layer's pixels come from; kept so a change of depth can rebuild the layer.
struct LayerSource {
  bool card = true;
  // Width and height set the size of the card only; an image is rebuilt from its own dimensions.
  int32_t width = 960;
  int32_t height = 540;
  imageio::Image image;  // when not the card
};

}  // namespace

struct SpumoraPlayground {
  // The driver below is built on a reference to this host. Members are destroyed in reverse order,
  // so declaring the host first keeps it alive until the driver is gone.
  std::unique_ptr<minihost::Host> host;
  std::unique_ptr<bridge::EffectDriver> effect;
  // Element i describes control i + 1; spumora_set_control relies on this order.
  std::vector<bridge::ControlSpec> controls;

  LayerSource source;
  // Derived from source and settings.depth, so a change to either must be followed by
  // RebuildLayer.
  minihost::World layer;
  minihost::RenderSettings settings;
  Background background = Background::kNone;
  imageio::Rgb8 colour;

  minihost::RenderOutput out;
  bool laid_over_background = false;  // the output holds the frame over the background
  // Empty means not yet converted for the current frame. The getters hand out pointers into these
  // two vectors, so they may change only at a render.
  std::vector<uint8_t> rgba8;
  std::vector<float> rgba_float;
  std::string controls_json;
  // spumora_last_error returns a pointer into this string, so the text lasts only until a later
  // call sets or clears it.
  std::string error;
};

namespace {

// Lives outside the handle because a failed spumora_create returns no handle to ask.
std::string startup_error;

// Numbers as the shortest text that reads back as the same double; whole numbers without an
// exponent.
std::string NumberText(double value) {
  char text[40];
  // Without this branch 960 would come out as 9.6e+02, which already reads back exactly at two
  // digits. Infinity fails the size test and NaN the equality, so both go on to the loop.
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  // Tries more digits until the text reads back: 0.1 stops at one digit, 0.25 at two. Seventeen
  // significant digits identify any finite double, so the last attempt can stand without a further
  // check.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    // JSON forbids raw control characters in strings, so they are dropped. The cast matters: where
    // char is signed, UTF-8 bytes from 0x80 up would be negative and be dropped as well.
    if (static_cast<unsigned char>(c) < 0x20) continue;
    quoted += c;
  }
  return quoted + "\"";
}

std::string QuotedList(const std::vector<std::string>& items) {
  std::string list = "[";
  for (size_t i = 0; i < items.size(); ++i) list += (i ? "," : "") + Quoted(items[i]);
  return list + "]";
}

std::string ControlJson(const bridge::ControlSpec& control) {
  std::string json = "{\"index\":" + std::to_string(control.index) +
                     ",\"name\":" + Quoted(control.name) + ",\"option\":" + Quoted(control.option) +
                     ",\"look\":" + std::to_string(control.look);
  if (control.kind == bridge::ControlKind::kChoice) {
    std::vector<std::string> keys;
    // Keys are pushed in the order of the choices, so the two JSON arrays match position by
    // position.
    for (const std::string& choice : control.choices) keys.push_back(bridge::HyphenatedKey(choice));
    return json + ",\"kind\":\"popup\",\"default\":" + NumberText(control.default_value) +
           ",\"choices\":" + QuotedList(control.choices) + ",\"choice_keys\":" + QuotedList(keys) +
           "}";
  }
  return json + ",\"kind\":\"slider\",\"default\":" + NumberText(control.default_value) +
         ",\"valid_min\":" + NumberText(control.valid_min) +
         ",\"valid_max\":" + NumberText(control.valid_max) +
         ",\"slider_min\":" + NumberText(control.slider_min) +
         ",\"slider_max\":" + NumberText(control.slider_max) +
         ",\"decimals\":" + std::to_string(control.decimals) + "}";
}

// Returns -1 so that a caller can record the message and leave in one statement.
int Fail(SpumoraPlayground* playground, std::string message) {
  playground->error = std::move(message);
  return -1;
}

int Succeed(SpumoraPlayground* playground) {
  playground->error.clear();
  return 0;
}

// Runs `work`, turning whatever it raises into the playground's error.
template <class Work>
int Guarded(SpumoraPlayground* playground, const char* what, Work&& work) {
  // A null handle has nowhere to keep a message; spumora_last_error answers for it with a fixed
  // text.
  if (!playground) return -1;
  try {
    return work();
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, so that running out of memory gets a plain
    // message of its own.
    return Fail(playground, std::string(what) + ": out of memory");
  } catch (const std::exception& error) {
    return Fail(playground, std::string(what) + ": " + error.what());
  }
}

// Returns 0 without clearing the last error; that is left to the caller's Succeed once the whole
// call has worked.
int CheckLayerSize(SpumoraPlayground* playground, const char* what, int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > kMaxLayerSide || height > kMaxLayerSide) {
    return Fail(playground, std::string(what) + ": " + std::to_string(width) + "x" +
                                std::to_string(height) + " is not a size from 1x1 to " +
                                std::to_string(kMaxLayerSide) + "x" +
                                std::to_string(kMaxLayerSide));
  }
  return 0;
}

// The layer at the render depth, as spumora-render prepares it from the card or an 8-bit file.
void RebuildLayer(SpumoraPlayground& playground) {
  const LayerSource& source = playground.source;
  const minihost::Depth depth = playground.settings.depth;
  playground.layer = source.card ? imageio::MakeTestCard(source.width, source.height, depth)
                                 : imageio::ImageToWorld(source.image, depth);
}

// Packs the world into tightly spaced RGBA rows. Each source row is found through row(), and
// channels are copied by name because PF_Pixel stores alpha first.
template <class Pixel>
std::vector<uint8_t> EightBitsOf(const minihost::World& world) {
  using Traits = imageio::WorldPixel<Pixel>;
  const size_t width = size_t(world.width());
  std::vector<uint8_t> rgba(width * size_t(world.height()) * 4);
  // Maps the pixel type's full value to 255, so a 16-bit channel of 32768 becomes 255.
  const auto channel = [](double value) {
    return uint8_t(spumora::bridge::RescaleToInteger(value, Traits::kFull, 255.0, 255.0));
  };
  for (int32_t y = 0; y < world.height(); ++y) {
    const Pixel* row = world.row<Pixel>(y);
    uint8_t* out = rgba.data() + size_t(y) * width * 4;
    for (size_t x = 0; x < width; ++x, out += 4) {
      // 8-bit channels are already in the output range and are copied unchanged.
      if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
        out[0] = row[x].red, out[1] = row[x].green, out[2] = row[x].blue, out[3] = row[x].alpha;
      } else {
        out[0] = channel(row[x].red), out[1] = channel(row[x].green);
        out[2] = channel(row[x].blue), out[3] = channel(row[x].alpha);
      }
    }
  }
  return rgba;
}

// Same layout as EightBitsOf, but each channel is divided by the type's full value: 51 at 8 bits
// gives 0.2, 16384 at 16 bits gives 0.5. Nothing is clamped, so float values above 1 or below 0
// survive.
template <class Pixel>
std::vector<float> FloatsOf(const minihost::World& world) {
  using Traits = imageio::WorldPixel<Pixel>;
  const size_t width = size_t(world.width());
  std::vector<float> rgba(width * size_t(world.height()) * 4);
  const auto channel = [](double value) { return float(value / Traits::kFull); };
  for (int32_t y = 0; y < world.height(); ++y) {
    const Pixel* row = world.row<Pixel>(y);
    float* out = rgba.data() + size_t(y) * width * 4;
    for (size_t x = 0; x < width; ++x, out += 4) {
      out[0] = channel(row[x].red), out[1] = channel(row[x].green);
      out[2] = channel(row[x].blue), out[3] = channel(row[x].alpha);
    }
  }
  return rgba;
}

// Once per frame, on the first request for its pixels.
void LayOverBackground(SpumoraPlayground& playground) {
  // Compositing changes the frame in place, so a second pass would blend the background in twice.
  // Both pixel getters call this, and the flag lets only the first of them do the work.
  if (playground.laid_over_background) return;
  // Set before compositing, so even an attempt that throws is not repeated on the same frame.
  playground.laid_over_background = true;
  minihost::World& frame = playground.out.world;
  if (playground.background == Background::kLayer) {
    // The output sits at its origin inside the layer; the whole frame starts at (0, 0).
    imageio::CompositeOverWorld(frame, playground.layer, frame.pf().origin_x, frame.pf().origin_y);
  } else if (playground.background == Background::kColour) {
    imageio::CompositeOverColour(frame, playground.colour);
  }
}

// For control 2 with four choices and a value of 9, the text ends in "9 is not a choice from 1 to
// 4".
std::string ControlRangeError(const bridge::ControlSpec& control, double value) {
  const std::string accepted = control.kind == bridge::ControlKind::kChoice
                                   ? "a choice from 1 to " + NumberText(control.valid_max)
                                   : "a value from " + NumberText(control.valid_min) + " to " +
                                         NumberText(control.valid_max);
  return "control " + std::to_string(control.index) + " (" + control.name +
         "): " + NumberText(value) + " is not " + accepted;
}

}  // namespace

extern "C" {

SpumoraPlayground* spumora_create(void) {
  try {
    auto playground = std::make_unique<SpumoraPlayground>();
    playground->host = std::make_unique<minihost::Host>(bridge::LinkedEffect());
    playground->effect = std::make_unique<bridge::EffectDriver>(*playground->host);
    // The controls are read from the instance's registered parameters, so set-up has to succeed
    // before they are listed.
    if (const bridge::EffectAnswer answer = playground->effect->SetUp(); !answer.ok()) {
      startup_error = bridge::AnswerText(answer);
      // The unique_ptr frees the half-built playground here; only startup_error outlives it.
      return nullptr;
    }
    playground->controls = bridge::ControlsWithLooks(playground->effect->instance().registered());
    RebuildLayer(*playground);
    startup_error.clear();
    // Ownership passes to the caller, who gives it back through spumora_destroy.
    return playground.release();
  } catch (const std::exception& error) {
    startup_error = std::string("the effect cannot be set up: ") + error.what();
    return nullptr;
  }
}

const char* spumora_startup_error(void) { return startup_error.c_str(); }

// Null is accepted, as delete ignores it. Pointers obtained earlier to pixels, JSON or error text
// end with the playground.
void spumora_destroy(SpumoraPlayground* playground) { delete playground; }

const char* spumora_last_error(const SpumoraPlayground* playground) {
  return playground ? playground->error.c_str() : "no playground (null handle)";
}

const char* spumora_controls_json(SpumoraPlayground* playground) {
  if (!playground) return "[]";
  // The finished text is at least "[]", so an empty string can only mean it has not been built. It
  // is built once and kept, which keeps the returned pointer valid.
  if (playground->controls_json.empty()) {
    std::string json = "[";
    for (size_t i = 0; i < playground->controls.size(); ++i)
      json += (i ? "," : "") + ControlJson(playground->controls[i]);
    playground->controls_json = json + "]";
  }
  return playground->controls_json.c_str();
}

int spumora_set_control(SpumoraPlayground* playground, int32_t index, double value) {
  return Guarded(playground, "set control", [&] {
    const std::vector<bridge::ControlSpec>& controls = playground->controls;
    // Testing for index < 1 first keeps a negative index from turning into a huge size_t.
    if (index < 1 || size_t(index) > controls.size()) {
      return Fail(playground, "control " + std::to_string(index) +
                                  " does not exist; the controls are 1 to " +
                                  std::to_string(controls.size()));
    }
    const bridge::ControlSpec& control = controls[size_t(index) - 1];
    if (!bridge::Accepts(control, value))
      return Fail(playground, ControlRangeError(control, value));
    // The driver takes the index counted from 1, unlike the vector access above.
    playground->effect->SetParam(index, minihost::ParamValue::Constant(value));
    return Succeed(playground);
  });
}

int spumora_set_frame_rate(SpumoraPlayground* playground, uint32_t time_scale, int32_t frame_step) {
  return Guarded(playground, "set frame rate", [&] {
    // The upper bound also catches a negative number passed through the unsigned parameter: -1
    // arrives as 4294967295.
    if (time_scale < 1 || frame_step < 1 || time_scale > uint32_t(INT32_MAX)) {
      return Fail(playground, "frame rate " + std::to_string(time_scale) + "/" +
                                  std::to_string(frame_step) +
                                  " is not a rate; give a time scale and a frame step above 0");
    }
    playground->settings.time_scale = time_scale;
    // With a time scale of 30000 and a step of 1001, about 29.97 frames a second, frame 2 falls at
    // time 2002.
    playground->settings.time_step = playground->settings.local_time_step = frame_step;
    return Succeed(playground);
  });
}

int spumora_set_render(SpumoraPlayground* playground, int32_t depth, double shutter_degrees,
                       int32_t high_quality) {
  return Guarded(playground, "set render", [&] {
    if (depth != 8 && depth != 16 && depth != 32)
      return Fail(playground, "depth " + std::to_string(depth) + " is not 8, 16 or 32");
    // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
    if (!(shutter_degrees >= 0.0 && shutter_degrees <= bridge::kMaxShutterDegrees)) {
      return Fail(playground, "shutter angle " + NumberText(shutter_degrees) +
                                  " is not an angle from 0 to " +
                                  NumberText(bridge::kMaxShutterDegrees) + " degrees");
    }
    minihost::RenderSettings& settings = playground->settings;
    settings.shutter_angle = bridge::ShutterAngle(shutter_degrees);
    settings.high_quality = high_quality != 0;
    // The layer is converted again only when the depth really changes. The new depth must be
    // stored first, because RebuildLayer reads it from the settings.
    if (minihost::Depth(depth) != settings.depth) {
      settings.depth = minihost::Depth(depth);
      RebuildLayer(*playground);
    }
    return Succeed(playground);
  });
}

int spumora_set_background(SpumoraPlayground* playground, int32_t kind, uint32_t rgb) {
  return Guarded(playground, "set background", [&] {
    if (kind < 0 || kind > 2) {
      return Fail(playground, "background " + std::to_string(kind) +
                                  " is not 0 (none), 1 (the layer) or 2 (a colour)");
    }
    // Checked for every kind, even when the colour will not be used.
    if (rgb > 0xFFFFFF)
      return Fail(playground, "colour " + std::to_string(rgb) + " is not 0xRRGGBB");
    playground->background = Background(kind);
    // Each cast keeps the low eight bits: 0x336699 gives red 51, green 102 and blue 153.
    playground->colour = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    return Succeed(playground);
  });
}

int spumora_use_card(SpumoraPlayground* playground, int32_t width, int32_t height) {
  return Guarded(playground, "card", [&] {
    // CheckLayerSize has already recorded the message, so only the code is passed on.
    if (CheckLayerSize(playground, "card", width, height)) return -1;
    playground->source = LayerSource{true, width, height, {}};
    RebuildLayer(*playground);
    return Succeed(playground);
  });
}

int spumora_use_image(SpumoraPlayground* playground, const uint8_t* rgba, int32_t width,
                      int32_t height) {
  return Guarded(playground, "image", [&] {
    if (!rgba) return Fail(playground, "image: no pixels (null address)");
    if (CheckLayerSize(playground, "image", width, height)) return -1;
    // Built in a local first, so running out of memory here leaves the current source and layer
    // untouched.
    LayerSource source{false, width, height,
                       imageio::Image::Blank(width, height, imageio::SampleType::kU8)};
    std::vector<uint8_t>& samples = source.image.all<uint8_t>();
    // The count comes from the blank image, not from the caller: a 2 x 3 RGBA image reads 24
    // bytes, and the caller's buffer must hold them all. The pixels are copied, so that buffer is
    // not needed after the call.
    std::copy(rgba, rgba + samples.size(), samples.begin());
    playground->source = std::move(source);
    RebuildLayer(*playground);
    return Succeed(playground);
  });
}

int spumora_render_frame(SpumoraPlayground* playground, int32_t frame) {
  return Guarded(playground, "render", [&] {
    // A copy, so the frame's time never gets into the settings kept for later calls.
    minihost::RenderSettings settings = playground->settings;
    if (frame < 0) return Fail(playground, "frame " + std::to_string(frame) + " is before frame 0");
    // Gives no value when the time does not fit: at a step of 1001, frame 3000000 would need
    // 3003000000, beyond the 32-bit limit of 2147483647.
    const std::optional<int32_t> time =
        bridge::EffectTimeOf(frame, {settings.time_scale, settings.time_step});
    if (!time) {
      return Fail(playground, "frame " + std::to_string(frame) +
                                  " is too far from frame 0 for the host's 32-bit frame times");
    }
    settings.current_time = *time;
    bridge::EffectDriver& effect = *playground->effect;
    // Set-up is asked for before every render, not only in spumora_create, which also covers the
    // first render after a Restart.
    bridge::EffectAnswer answer = effect.SetUp();
    if (answer.ok()) answer = effect.Render(frame, playground->layer, settings, playground->out);
    if (!answer.ok()) {
      // A failed frame leaves the cache as it stood then: the next frame starts a fresh pass.
      effect.Restart();
      return Fail(playground, bridge::AnswerText(answer));
    }
    // These three resets belong together: without them the getters would skip the background or
    // return the previous frame's pixels.
    playground->laid_over_background = false;
    playground->rgba8.clear();
    playground->rgba_float.clear();
    return Succeed(playground);
  });
}

int32_t spumora_frame_width(const SpumoraPlayground* playground) {
  // An empty world, as before the first render, reports 0 rather than a stale size.
  return playground && !playground->out.world.empty() ? playground->out.world.width() : 0;
}

int32_t spumora_frame_height(const SpumoraPlayground* playground) {
  return playground && !playground->out.world.empty() ? playground->out.world.height() : 0;
}

const uint8_t* spumora_frame_rgba8(SpumoraPlayground* playground) {
  if (!playground || playground->out.world.empty()) return nullptr;
  try {
    // Repeated requests return the same buffer. If conversion throws, the buffer stays empty and
    // the next request tries again.
    if (playground->rgba8.empty()) {
      LayOverBackground(*playground);
      const minihost::World& frame = playground->out.world;
      // The lambda's argument serves only to name the pixel type that matches the frame's depth.
      playground->rgba8 = imageio::WithPixelType(
          frame.depth(), [&](auto pixel) { return EightBitsOf<decltype(pixel)>(frame); });
    }
    return playground->rgba8.data();
  } catch (const std::exception& error) {
    // Guarded returns an int, so the pointer getters catch exceptions themselves and signal
    // failure with null.
    Fail(playground, std::string("frame pixels: ") + error.what());
    return nullptr;
  }
}

const float* spumora_frame_rgba_float(SpumoraPlayground* playground) {
  if (!playground || playground->out.world.empty()) return nullptr;
  try {
    // Kept apart from the 8-bit buffer, so a caller can hold both pointers for one frame; both
    // show the same composited pixels, whichever was asked for first.
    if (playground->rgba_float.empty()) {
      LayOverBackground(*playground);
      const minihost::World& frame = playground->out.world;
      playground->rgba_float = imageio::WithPixelType(
          frame.depth(), [&](auto pixel) { return FloatsOf<decltype(pixel)>(frame); });
    }
    return playground->rgba_float.data();
  } catch (const std::exception& error) {
    Fail(playground, std::string("frame pixels: ") + error.what());
    return nullptr;
  }
}

}  // extern "C"
