/*
 * Hosts the effect inside the process and hands its frames to a C caller. Creating a playground
 * sets up module, host and instance, then builds a layer from the test card. The setters check
 * their values before storing them, and a render reads that state to fill the output world. A
 * pixel request lays the background under that output once and converts it to bytes or floats,
 * which are kept until a later render succeeds. Setters and renders answer 0 or -1 and leave the
 * reason in the error text.
 */
#include "web/playground_api.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "minihost/host.h"
#include "minihost/module.h"
#include "renderer/imageio/composite_background.h"
#include "renderer/imageio/image_world.h"
#include "renderer/imageio/test_card.h"
#include "renderer/imageio/world_pixel.h"
#include "renderer/options/control_options.h"
#include "resources/pipl.h"

extern "C" PF_Err MainEntry(PF_Cmd command, PF_InData* in_data, PF_OutData* out_data,
                            PF_ParamDef* params[], PF_EffectWorld* output, void* extra);

namespace {

// Four float channels take 16 bytes a pixel, so the largest layer is 8192 x 8192 x 16 bytes,
// exactly 1 GiB.
constexpr int32_t kMaxLayerSide = 8192;  // a browser tab's memory, at float, holds this
// The numbers are those the C caller passes: spumora_set_background casts one straight to this
// type after checking that it is 0 to 2, so a new kind must widen that check.
enum class Background { kNone = 0, kLayer = 1, kColour = 2 };

// Where the layer's pixels come from; kept so a change of depth can rebuild the layer.
struct LayerSource {
  bool card = true;
  int32_t width = 960;
  int32_t height = 540;
  imageio::Image image;  // when not the card
};

}  // namespace

struct SpumoraPlayground {
  // Members are destroyed in reverse order, so the instance goes before the host it was built on,
  // and the host before its module. Keep these three in this order.
  std::unique_ptr<minihost::EffectModule> module;
  std::unique_ptr<minihost::Host> host;
  std::unique_ptr<minihost::Instance> instance;
  // Runs parallel to the instance's registered parameters: element i describes control i + 1.
  std::vector<ControlOption> options;

  LayerSource source;
  // Built from `source` at `settings.depth`; code that changes either must call RebuildLayer
  // before the next render.
  minihost::World layer;
  minihost::RenderSettings settings;
  Background background = Background::kNone;
  imageio::Rgb8 colour;

  minihost::RenderOutput out;
  bool laid_over_background = false;  // the output holds the frame over the background
  // An empty vector means the current frame has not been converted to that form yet.
  std::vector<uint8_t> rgba8;
  std::vector<float> rgba_float;
  std::string controls_json;
  std::string error;
};

namespace {

// Kept outside the playground because a failed create returns no handle to ask; all creates in the
// process share it.
std::string startup_error;

// Numbers as the shortest text that reads back as the same double; whole numbers without an
// exponent.
std::string NumberText(double value) {
  char text[40];
  // Infinity and NaN fail this test and reach the loop below, where infinity matches at once and
  // NaN, equal to nothing, runs through all 17 rounds and stays a NaN text.
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  // Tries more digits until the text reads back equal: 0.25 gives "0.2" at one digit, which
  // differs, then "0.25". Seventeen digits are enough for any finite double.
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
    // Control characters are dropped, not escaped. The cast matters where char is signed: bytes of
    // UTF-8 text from 0x80 up would be negative there and be dropped as well.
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

std::string ControlJson(const PF_ParamDef& def, const ControlOption& option) {
  std::string json = "{\"index\":" + std::to_string(option.index) +
                     ",\"name\":" + Quoted(option.name) + ",\"option\":" + Quoted(option.flag);
  if (def.param_type == PF_Param_POPUP) {
    std::vector<std::string> keys;
    // Keys follow the order of the choices, so value n, counted from 1, has its label and its key
    // at position n - 1.
    for (const std::string& choice : option.choices) keys.push_back(HyphenatedKey(choice));
    return json + ",\"kind\":\"popup\",\"default\":" + std::to_string(def.u.pd.default_value) +
           ",\"choices\":" + QuotedList(option.choices) + ",\"choice_keys\":" + QuotedList(keys) +
           "}";
  }
  const PF_FixedSliderDef& slider = def.u.fd;
  // Fixed values carry 16 fractional bits: 98304 / 65536 gives 1.5.
  const auto units = [](PF_Fixed value) { return NumberText(value / 65536.0); };
  return json + ",\"kind\":\"slider\",\"default\":" + units(slider.default_value) +
         ",\"valid_min\":" + units(slider.valid_min) + ",\"valid_max\":" + units(slider.valid_max) +
         ",\"slider_min\":" + units(slider.slider_min) +
         ",\"slider_max\":" + units(slider.slider_max) +
         ",\"decimals\":" + std::to_string(slider.precision) + "}";
}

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
  // Tested first, since Fail stores its text in the playground. Exceptions are caught here because
  // they must not cross into a C caller.
  if (!playground) return -1;
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return Fail(playground, std::string(what) + ": out of memory");
  } catch (const std::exception& error) {
    return Fail(playground, std::string(what) + ": " + error.what());
  }
}

// Returns 0 without touching the error text, so the caller can go on; a nonzero answer means the
// refusal is already recorded.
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

template <class Pixel>
std::vector<uint8_t> EightBitsOf(const minihost::World& world) {
  using Traits = imageio::WorldPixel<Pixel>;
  const size_t width = size_t(world.width());
  std::vector<uint8_t> rgba(width * size_t(world.height()) * 4);
  const auto channel = [](double value) {
    return uint8_t(imageio::detail::RescaleToInteger(value, Traits::kFull, 255.0, 255.0));
  };
  for (int32_t y = 0; y < world.height(); ++y) {
    const Pixel* row = world.row<Pixel>(y);
    uint8_t* out = rgba.data() + size_t(y) * width * 4;
    for (size_t x = 0; x < width; ++x, out += 4) {
      // Eight-bit channels already have the output's range and are copied unscaled; the deeper
      // formats go through `channel`.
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

template <class Pixel>
std::vector<float> FloatsOf(const minihost::World& world) {
  using Traits = imageio::WorldPixel<Pixel>;
  const size_t width = size_t(world.width());
  std::vector<float> rgba(width * size_t(world.height()) * 4);
  // Divides without clamping, so a channel at twice the full value comes out as 2.0 and highlights
  // above white survive.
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
  // Compositing writes into the output world itself. Without this flag, asking for bytes and then
  // for floats would lay the same frame over the background twice.
  if (playground.laid_over_background) return;
  playground.laid_over_background = true;
  minihost::World& frame = playground.out.world;
  if (playground.background == Background::kLayer) {
    // The output sits at its origin inside the layer; the whole frame starts at (0, 0).
    imageio::CompositeOverWorld(frame, playground.layer, frame.pf().origin_x, frame.pf().origin_y);
  } else if (playground.background == Background::kColour) {
    imageio::CompositeOverColour(frame, playground.colour);
  }
}

std::string ControlRangeError(const ControlOption& option, const PF_ParamDef& def, double value) {
  std::string accepted;
  if (def.param_type == PF_Param_POPUP) {
    accepted = "a choice from 1 to " + std::to_string(def.u.pd.num_choices);
  } else {
    accepted = "a value from " + NumberText(def.u.fd.valid_min / 65536.0) + " to " +
               NumberText(def.u.fd.valid_max / 65536.0);
  }
  return "control " + std::to_string(option.index) + " (" + option.name +
         "): " + NumberText(value) + " is not " + accepted;
}

// Both ends of a range are accepted. A popup also needs a whole number: 2.5 is refused because its
// floor is 2, while a slider may take it.
bool InRange(const PF_ParamDef& def, double value) {
  if (!std::isfinite(value)) return false;
  if (def.param_type == PF_Param_POPUP)
    return value == std::floor(value) && value >= 1 && value <= def.u.pd.num_choices;
  return value >= def.u.fd.valid_min / 65536.0 && value <= def.u.fd.valid_max / 65536.0;
}

}  // namespace

extern "C" {

SpumoraPlayground* spumora_create(void) {
  try {
    // Owned by the unique_ptr until release(), so an early return or an exception frees whatever
    // has been built so far.
    auto playground = std::make_unique<SpumoraPlayground>();
    playground->module = minihost::EffectModule::FromEntry(
        MainEntry, minihost::ParsePipl(spumora::pipl::BuildPiplBytes()));
    playground->host = std::make_unique<minihost::Host>(*playground->module);
    playground->instance = std::make_unique<minihost::Instance>(*playground->host);
    if (playground->instance->params_setup_result() != PF_Err_NONE ||
        playground->instance->sequence_setup_result() != PF_Err_NONE) {
      startup_error = "the effect refused its set-up (parameter set-up " +
                      std::to_string(playground->instance->params_setup_result()) +
                      ", sequence set-up " +
                      std::to_string(playground->instance->sequence_setup_result()) + ")";
      return nullptr;
    }
    // Read after the set-up results are checked, because the options are derived from the
    // parameters the effect registered.
    playground->options = ControlOptionsOf(playground->instance->registered());
    RebuildLayer(*playground);
    startup_error.clear();
    return playground.release();
  } catch (const std::exception& error) {
    startup_error = std::string("the effect cannot be set up: ") + error.what();
    return nullptr;
  }
}

const char* spumora_startup_error(void) { return startup_error.c_str(); }

void spumora_destroy(SpumoraPlayground* playground) { delete playground; }

const char* spumora_last_error(const SpumoraPlayground* playground) {
  return playground ? playground->error.c_str() : "no playground (null handle)";
}

const char* spumora_controls_json(SpumoraPlayground* playground) {
  if (!playground) return "[]";
  // The text holds ranges and defaults but no current values, so setting a control need not
  // rebuild it. Once built it has at least its brackets and is never empty again.
  if (playground->controls_json.empty()) {
    std::string json = "[";
    const std::vector<PF_ParamDef>& registered = playground->instance->registered();
    for (size_t i = 0; i < playground->options.size(); ++i)
      json += (i ? "," : "") + ControlJson(registered[i], playground->options[i]);
    playground->controls_json = json + "]";
  }
  return playground->controls_json.c_str();
}

int spumora_set_control(SpumoraPlayground* playground, int32_t index, double value) {
  return Guarded(playground, "set control", [&] {
    const std::vector<PF_ParamDef>& registered = playground->instance->registered();
    // Controls count from 1 and the vectors from 0. Refusing 0 here keeps index - 1 from wrapping
    // round to a huge subscript below.
    if (index < 1 || size_t(index) > registered.size()) {
      return Fail(playground, "control " + std::to_string(index) +
                                  " does not exist; the controls are 1 to " +
                                  std::to_string(registered.size()));
    }
    const PF_ParamDef& def = registered[size_t(index) - 1];
    const ControlOption& option = playground->options[size_t(index) - 1];
    if (!InRange(def, value)) return Fail(playground, ControlRangeError(option, def, value));
    playground->instance->SetParam(index, minihost::ParamValue::Constant(value));
    return Succeed(playground);
  });
}

// The rate is time_scale / frame_step frames a second: 30000 and 1001 give about 29.97, with frame
// n at time n x 1001.
int spumora_set_frame_rate(SpumoraPlayground* playground, uint32_t time_scale, int32_t frame_step) {
  return Guarded(playground, "set frame rate", [&] {
    if (time_scale < 1 || frame_step < 1 || time_scale > uint32_t(INT32_MAX)) {
      return Fail(playground, "frame rate " + std::to_string(time_scale) + "/" +
                                  std::to_string(frame_step) +
                                  " is not a rate; give a time scale and a frame step above 0");
    }
    playground->settings.time_scale = time_scale;
    // Both steps are set alike, so the layer's time advances with the frame time, neither
    // stretched nor reversed.
    playground->settings.time_step = playground->settings.local_time_step = frame_step;
    return Succeed(playground);
  });
}

int spumora_set_render(SpumoraPlayground* playground, int32_t depth, double shutter_degrees,
                       int32_t high_quality) {
  return Guarded(playground, "set render", [&] {
    if (depth != 8 && depth != 16 && depth != 32)
      return Fail(playground, "depth " + std::to_string(depth) + " is not 8, 16 or 32");
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(shutter_degrees >= 0.0 && shutter_degrees <= 720.0)) {
      return Fail(playground, "shutter angle " + NumberText(shutter_degrees) +
                                  " is not an angle from 0 to 720 degrees");
    }
    minihost::RenderSettings& settings = playground->settings;
    // Stored as a fixed-point fraction of a full turn: 180 degrees gives 0.5 x 65536 = 32768.
    settings.shutter_angle = PF_Fixed(std::lround(shutter_degrees / 360.0 * 65536.0));
    settings.high_quality = high_quality != 0;
    // Rebuilding goes over the whole layer, so it is done just when the depth really changes.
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
    if (rgb > 0xFFFFFF)
      return Fail(playground, "colour " + std::to_string(rgb) + " is not 0xRRGGBB");
    playground->background = Background(kind);
    // Each cast keeps the low byte of the shifted value: 0x336699 >> 8 is 0x3366, which leaves
    // 0x66 for green.
    playground->colour = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    return Succeed(playground);
  });
}

int spumora_use_card(SpumoraPlayground* playground, int32_t width, int32_t height) {
  return Guarded(playground, "card", [&] {
    if (CheckLayerSize(playground, "card", width, height)) return -1;
    playground->source = LayerSource{true, width, height, {}};
    RebuildLayer(*playground);
    return Succeed(playground);
  });
}

// The caller's buffer must hold the whole image packed as RGBA, 4800 bytes for 40 x 30. It is
// copied, so the caller may free it after the call.
int spumora_use_image(SpumoraPlayground* playground, const uint8_t* rgba, int32_t width,
                      int32_t height) {
  return Guarded(playground, "image", [&] {
    if (!rgba) return Fail(playground, "image: no pixels (null address)");
    if (CheckLayerSize(playground, "image", width, height)) return -1;
    // Filled as a local and then moved in, so running out of memory while copying leaves the
    // former source in place.
    LayerSource source{false, width, height,
                       imageio::Image::Blank(width, height, imageio::SampleType::kU8)};
    std::vector<uint8_t>& samples = source.image.all<uint8_t>();
    std::copy(rgba, rgba + samples.size(), samples.begin());
    playground->source = std::move(source);
    RebuildLayer(*playground);
    return Succeed(playground);
  });
}

int spumora_render_frame(SpumoraPlayground* playground, int32_t frame) {
  return Guarded(playground, "render", [&] {
    minihost::RenderSettings settings = playground->settings;
    // Widened before multiplying: frame 3000000 at a step of 1001 is 3003000000, beyond 32 bits
    // signed, and must be refused below, not overflow here.
    const int64_t time = int64_t(frame) * settings.time_step;
    if (frame < 0) return Fail(playground, "frame " + std::to_string(frame) + " is before frame 0");
    if (time > std::numeric_limits<int32_t>::max()) {
      return Fail(playground, "frame " + std::to_string(frame) +
                                  " is too far from frame 0 for the host's 32-bit frame times");
    }
    settings.current_time = int32_t(time);
    playground->instance->Render(playground->layer, settings, playground->out);
    const minihost::RenderOutput& out = playground->out;
    if (out.result != PF_Err_NONE) {
      std::string message = "the effect answered frame " + std::to_string(frame) + " with error " +
                            std::to_string(out.result);
      if (!out.message.empty()) message += ": " + out.message;
      return Fail(playground, message);
    }
    // The output now holds a bare frame, so the flag and both converted copies are reset together;
    // a stale one would show the previous frame or miss the background.
    playground->laid_over_background = false;
    playground->rgba8.clear();
    playground->rgba_float.clear();
    return Succeed(playground);
  });
}

// Gives the size of the rendered output, not of the layer, and 0 for a null handle or before there
// is a frame.
int32_t spumora_frame_width(const SpumoraPlayground* playground) {
  return playground && !playground->out.world.empty() ? playground->out.world.width() : 0;
}

int32_t spumora_frame_height(const SpumoraPlayground* playground) {
  return playground && !playground->out.world.empty() ? playground->out.world.height() : 0;
}

// The pointer stays owned by the playground and holds until the next successful render or
// spumora_destroy. A background set after the render still counts if no pixels of that frame have
// been requested yet.
const uint8_t* spumora_frame_rgba8(SpumoraPlayground* playground) {
  if (!playground || playground->out.world.empty()) return nullptr;
  try {
    if (playground->rgba8.empty()) {
      LayOverBackground(*playground);
      const minihost::World& frame = playground->out.world;
      // WithPixelType calls the lambda with a pixel of the type that matches the depth; its type
      // alone is used, to pick the template.
      playground->rgba8 = imageio::WithPixelType(
          frame.depth(), [&](auto pixel) { return EightBitsOf<decltype(pixel)>(frame); });
    }
    return playground->rgba8.data();
  } catch (const std::exception& error) {
    Fail(playground, std::string("frame pixels: ") + error.what());
    return nullptr;
  }
}

// Works like the byte version but keeps its own copy, so pointers to both forms of one frame can
// be held together.
const float* spumora_frame_rgba_float(SpumoraPlayground* playground) {
  if (!playground || playground->out.world.empty()) return nullptr;
  try {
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
