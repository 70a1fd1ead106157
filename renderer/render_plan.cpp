/*
 * Turns the parsed command line into a RenderPlan and refuses what cannot be rendered before any
 * frame is. PlanRender sets the order: it probes an input clip first, because the clip's rate and
 * length stand in for missing --fps and --frames, then plans outputs, settings, controls and
 * input, and ends with checks that need all of them. The helpers write into one plan and read what
 * earlier ones left there, so moving a step can break a later one. Problems come out as
 * OptionError, which names an option, or as RenderFailure, which carries an exit status.
 */
#include "renderer/render_plan.h"
#include "imageio/terminal.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <thread>

#include "bridge/controls.h"
#include "imageio/utf8_path.h"
#include "renderer/control_values.h"
#include "renderer/exit_status.h"
#include "renderer/options/count_option.h"
#include "renderer/options/frame_list.h"
#include "renderer/options/number_text.h"
#include "renderer/options/option_error.h"
#include "renderer/output_guard.h"

using spumora::bridge::ControlSpec;
using spumora::bridge::IsIntegratedControl;
using spumora::bridge::ParseChoice;

namespace {

using render_options::OptionError;

constexpr const char* kDefaultCard = "1920x1080";

std::string RectText(const PF_Rect& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

// Each frame's time, f x step, must fit the host's 32-bit times. Where the frames or the rate
// are an input clip's own, the message blames the clip's header, not an option never given.
void CheckFrameTimes(const CommandLine& line, const std::vector<int32_t>& frames,
                     const render_options::FrameRate& rate, const std::string& fps) {
  for (const int32_t frame : frames) {
    // Multiplied in 64 bits so that the test itself cannot overflow. With a step of 1001, frame
    // 2145338 passes at time 2147483338, and frame 2145339 is refused. SettingsAtFrame relies on
    // this when it multiplies in 32 bits.
    const int64_t time = int64_t(frame) * rate.frame_step;
    if (time >= std::numeric_limits<int32_t>::min() && time <= std::numeric_limits<int32_t>::max())
      continue;
    // Only when both options were given is the user's choice of frames surely at fault. Otherwise
    // the message explains where the rate came from and which options would replace it.
    if (!line.frames.empty() && !line.fps.empty()) {
      throw OptionError("--frames", std::to_string(frame),
                        "is too far from frame 0 for the host's frame times at --fps " + fps);
    }
    throw RenderFailure(
        kExitInputUnreadable,
        "frame " + std::to_string(frame) +
            " is too far from frame 0 for the host's frame times at " +
            (line.fps.empty() ? "the rate the clip '" + line.input + "' says it has, " + fps +
                                    " frames a second (its header is likely "
                                    "wrong)"
                              : "--fps " + fps) +
            "; give --fps, or --frames");
  }
}

// The clip's own rate, unless it is one no render can take.
render_options::FrameRate ClipRate(const CommandLine& line, const std::string& fps) {
  // ParseFrameRate would blame an option the user did not give, so its error is replaced by one
  // that names the clip.
  try {
    return render_options::ParseFrameRate(fps);
  } catch (const OptionError&) {
    throw RenderFailure(kExitInputUnreadable, "the clip '" + line.input + "' says its rate is " +
                                                  fps +
                                                  " frames a second, which a render cannot take "
                                                  "(its header is likely wrong); give --fps");
  }
}

render_options::FramePattern OutputPattern(const std::string& option, const std::string& text,
                                           size_t frame_count) {
  if (text.empty()) throw OptionError(option, text, "is empty; give a file name");
  render_options::FramePattern pattern = render_options::ParseFramePattern(text);
  // Without a field every frame would be written to the same name, each over the one before. A
  // single frame may go without.
  if (frame_count > 1 && !pattern.has_frame_field()) {
    throw OptionError(option, text,
                      "has no frame number field (#### or %04d), but " +
                          std::to_string(frame_count) + " frames are to be rendered");
  }
  return pattern;
}

// A clip output: one file, by its extension, with the encoder --codec names or the container's.
void PlanClipOutput(const CommandLine& line, RenderPlan& plan) {
  if (!imageio::ClipsAvailable()) throw RenderFailure(kExitUsage, imageio::ClipsUnavailableText());
  if (plan.output->has_frame_field()) {
    throw OptionError("--output", line.output,
                      "is a video file and holds every frame; give it no frame number field");
  }
  const std::vector<std::string>& codecs = imageio::ClipCodecNames();
  // Unknown words are caught here, where the message can list the accepted names; what
  // ClipEncodingFor refuses after that is reported in its own words.
  if (!line.codec.empty() && std::find(codecs.begin(), codecs.end(), line.codec) == codecs.end()) {
    std::string names;
    // Joins the names as a sentence would: three of them come out as "a, b or c", since the last
    // gets " or " and the middle one a comma.
    for (size_t i = 0; i < codecs.size(); ++i)
      names += (i == 0 ? "" : i + 1 == codecs.size() ? " or " : ", ") + codecs[i];
    throw OptionError("--codec", line.codec, "is not " + names);
  }
  try {
    plan.clip_encoding = imageio::ClipEncodingFor(imageio::PathFromUtf8(line.output), line.codec);
  } catch (const imageio::ImageWriteError& error) {
    throw RenderFailure(kExitUsage, error.what());
  }
  plan.output_clip = true;
  if (!line.video_quality.empty()) {
    plan.video_quality =
        render_options::ParseCount("--video-quality", line.video_quality, 0, 100, "");
  }
}

imageio::ImageFormat OutputFormat(const std::string& text,
                                  const render_options::FramePattern& pattern) {
  // Only the extension matters here, so the name made for frame 0 stands for all of them.
  const std::optional<imageio::ImageFormat> format =
      imageio::FormatOfPath(imageio::PathFromUtf8(render_options::FormatFramePath(pattern, 0)));
  if (!format) throw OptionError("--output", text, "does not end in .png, .tif, .tiff or .exr");
  // A known extension is not enough, since a build may lack the writer for it. The two cases get
  // different messages.
  if (!imageio::CanWrite(*format)) {
    throw OptionError("--output", text,
                      "is a format this build cannot write; it writes .png and .tif");
  }
  return *format;
}

PF_Fixed ParseShutterAngle(const std::string& text) {
  const std::optional<double> degrees = render_options::detail::ParseReal(text);
  // Both ends of the range are accepted. ParseReal has already turned away nan, which would pass
  // these comparisons because both are false for it.
  if (!degrees || *degrees < 0.0 || *degrees > spumora::bridge::kMaxShutterDegrees) {
    throw OptionError("--shutter-angle", text,
                      "is not an angle from 0 to " +
                          std::to_string(int(spumora::bridge::kMaxShutterDegrees)) + " degrees");
  }
  return spumora::bridge::ShutterAngle(*degrees);
}

// A compression option given for another format than the output's is a mistake worth naming.
void CheckCompressionFor(const std::string& option, const std::string& value,
                         imageio::ImageFormat wanted, const char* extensions,
                         const RenderPlan& plan) {
  // An option that was not given passes. One that was given also fails when there is no --output
  // at all, as with --raw-output alone.
  if (value.empty() || (plan.output && plan.format == wanted)) return;
  throw OptionError(option, value, std::string("needs an output of ") + extensions);
}

// The choice named `value` (the fallback when it is empty); throws OptionError naming the choices
// for any other word.
template <class Choice, size_t N>
Choice Chosen(const char* option, const std::string& value, const char* const (&names)[N],
              Choice fallback) {
  if (value.empty()) return fallback;
  std::string accepted;
  for (size_t i = 0; i < N; ++i) {
    // The position in the list becomes the enum's value, so each list of names must keep the order
    // of its enum. A name inserted in one but not in the other would silently select the wrong
    // choice.
    if (value == names[i]) return Choice(i);
    accepted += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + names[i];
  }
  throw OptionError(option, value, "is not " + accepted);
}

void PlanCompression(const CommandLine& line, RenderPlan& plan) {
  using imageio::ImageFormat;
  // These three lists are turned into enum values by position, so their order is part of their
  // meaning.
  static const char* const kPng[] = {"fast", "default", "small"};
  static const char* const kExr[] = {"none",  "rle", "zips", "zip", "piz",
                                     "pxr24", "b44", "dwaa", "dwab"};
  static const char* const kTiff[] = {"none", "lzw", "deflate"};
  plan.png_compression =
      Chosen("--png-compression", line.png_compression, kPng, imageio::PngCompression::kDefault);
  plan.exr_compression =
      Chosen("--exr-compression", line.exr_compression, kExr, imageio::ExrCompression::kZip);
  plan.tiff_compression = Chosen("--tiff-compression", line.tiff_compression, kTiff,
                                 imageio::TiffCompression::kDeflate);
  // The words are checked before the formats, so a misspelt value is reported as misspelt even
  // when the output has another format.
  CheckCompressionFor("--png-compression", line.png_compression, ImageFormat::kPng, ".png", plan);
  CheckCompressionFor("--exr-compression", line.exr_compression, ImageFormat::kExr, ".exr", plan);
  CheckCompressionFor("--tiff-compression", line.tiff_compression, ImageFormat::kTiff,
                      ".tif or .tiff", plan);
  // "none" is still accepted, as it asks for what such a build writes anyway. Leaving the option
  // out is no error either, although the planned default is deflate.
  if (!imageio::CanCompressTiff() && !line.tiff_compression.empty() &&
      plan.tiff_compression != imageio::TiffCompression::kNone) {
    throw OptionError("--tiff-compression", line.tiff_compression,
                      "is not available in this build, which writes TIFF uncompressed");
  }
}

// Standard output holds one file, so one frame, as PNG; not a terminal, which would show the
// bytes (a report printed there too is refused before it prints).
void PlanStandardOutput(const CommandLine& line, RenderPlan& plan) {
  // Tested before the terminal check, so a render of several frames gets the advice to use a file
  // pattern wherever standard output leads.
  if (plan.frames.size() > 1) {
    throw OptionError("--output", line.output,
                      "is standard output, which takes a single PNG frame, but " +
                          std::to_string(plan.frames.size()) +
                          " frames are to be rendered; give a file pattern such as "
                          "out/shot_####.png");
  }
  if (imageio::IsTerminal(stdout)) {
    throw OptionError("--output", line.output,
                      "is standard output, which is a terminal; send it to a program or a file "
                      "(| or >)");
  }
  plan.output = render_options::ParseFramePattern(line.output);
  plan.to_standard_output = true;
  // There is no extension to read a format from, so it is set here, and the compression checks
  // then see a PNG output.
  plan.format = imageio::ImageFormat::kPng;
}

// A video container the renderer does not write, named as one rather than as an image name
// lacking its frame number.
void RefuseOtherVideoOutput(const std::string& output) {
  static const char* const kOtherVideo[] = {".avi",  ".m4v", ".mxf", ".mpg", ".mpeg", ".ts",
                                            ".m2ts", ".mts", ".flv", ".wmv", ".ogv",  ".3gp"};
  const std::string extension = imageio::LowerCaseExtension(imageio::PathFromUtf8(output));
  for (const char* other : kOtherVideo) {
    if (extension == other) {
      throw OptionError("--output", output,
                        "is a kind of video file spumora-render does not write; it writes "
                        ".mov, .mkv, .mp4 and .webm (or images: .png, .tif, .exr)");
    }
  }
}

void PlanOutputs(const CommandLine& line, RenderPlan& plan) {
  if (line.output.empty() && line.raw_output.empty()) {
    throw RenderFailure(
        kExitUsage,
        "nothing to do; give --output (or --about, --info, --list-controls); see --help");
  }
  // Worked out once, because it picks the branch below and later decides whether --codec and
  // --video-quality make sense.
  const bool clip =
      !line.output.empty() && imageio::IsClipOutputPath(imageio::PathFromUtf8(line.output));
  if (IsStandardStream(line.output)) {
    PlanStandardOutput(line, plan);
  } else if (clip) {
    // Set before the call, since PlanClipOutput reads the pattern from the plan.
    plan.output = render_options::ParseFramePattern(line.output);
    PlanClipOutput(line, plan);
  } else if (!line.output.empty()) {
    RefuseOtherVideoOutput(line.output);
    plan.output = OutputPattern("--output", line.output, plan.frames.size());
    plan.format = OutputFormat(line.output, *plan.output);
  }
  if (!clip && !line.codec.empty())
    throw OptionError("--codec", line.codec, "needs a video --output (.mov, .mkv, .mp4, .webm)");
  if (!clip && !line.video_quality.empty()) {
    throw OptionError("--video-quality", line.video_quality,
                      "needs a video --output (.mov, .mkv, .mp4, .webm)");
  }
  // Planned apart from --output: either may be given alone or both together. With --raw-output
  // alone, plan.output stays empty, and later code has to test for that.
  if (!line.raw_output.empty())
    plan.raw_output = OutputPattern("--raw-output", line.raw_output, plan.frames.size());
  if (line.exr_half && (!plan.output || plan.format != imageio::ImageFormat::kExr)) {
    throw OptionError("--exr-half", line.output, "is not an .exr output");
  }
  plan.exr_half = line.exr_half;
  // Runs last because its checks compare each option with plan.format, which the branches above
  // decide.
  PlanCompression(line, plan);
}

// The effect decides which bubbles to draw from where their centres lie relative to the output's
// top-left corner, so an output starting inside the frame would lose bubbles (and motion-blur
// copies) that cross its left and top edges. Asking from the frame's corner keeps a region equal
// to that part of the whole frame, and tiles rendered apart assemble without seams.
PF_Rect RequestFor(const PF_Rect& region) { return {0, 0, region.right, region.bottom}; }

void PlanSettings(const CommandLine& line, RenderPlan& plan) {
  minihost::RenderSettings& settings = plan.settings;
  settings.time_scale = plan.rate.time_scale;
  // One step is one frame, both for the composition and for the layer's own time.
  settings.time_step = settings.local_time_step = plan.rate.frame_step;
  if (const std::optional<int32_t> bits = render_options::ParseDepth(line.depth))
    plan.depth = minihost::Depth(*bits);
  // plan.depth stays empty when --depth names none, so a depth that was asked for can be told from
  // a default. RunRender later sets settings.depth from the layer.
  if (plan.depth) settings.depth = *plan.depth;
  static const char* const kQuality[] = {"high", "draft"};
  // "high" is at position 0, so a result of 0 means high quality, and so does leaving the option
  // out.
  settings.high_quality = Chosen("--quality", line.quality, kQuality, 0) == 0;
  settings.shutter_angle = ParseShutterAngle(line.shutter_angle);
  settings.pixel_aspect_ratio = render_options::ParsePixelAspect(line.pixel_aspect);
  plan.downsample = render_options::ParseResolution(line.resolution);
  // The factor is stored as a fraction: quarter resolution is 4 in plan.downsample and 1/4 in both
  // directions here.
  settings.downsample_x = settings.downsample_y = PF_RationalScale{1, uint32_t(plan.downsample)};
  settings.legacy = line.legacy;
  if (!line.region.empty()) plan.region = render_options::ParseRegion(line.region);
  // A region of 100,50,740,410 asks the effect for 0,0,740,410, while plan.region keeps the part
  // that is wanted.
  if (plan.region) settings.request = RequestFor(*plan.region);
}

void PlanInput(const CommandLine& line, RenderPlan& plan) {
  if (!line.card.empty() && !line.input.empty()) {
    throw OptionError("--card", line.card,
                      "is the size of the built-in card, which --input '" + line.input +
                          "' replaces; give one of them");
  }
  // The default goes through the same parser as the option. It is parsed even when an input
  // replaces the card, which does no harm.
  plan.card = render_options::ParseCardSize(line.card.empty() ? kDefaultCard : line.card);
  if (line.input.empty()) {
    if (!line.input_offset.empty())
      throw OptionError("--input-offset", line.input_offset, "needs an --input sequence");
    return;
  }
  plan.input = render_options::ParseFramePattern(line.input, "--input");
  plan.input_text = line.input;
  if (line.input_offset.empty()) return;
  if (IsStandardStream(line.input)) {
    throw OptionError("--input-offset", line.input_offset,
                      "needs an --input sequence, but standard input (-i -) is read once and "
                      "gives a single still layer for every frame");
  }
  // A clip has no frame number field but many frames, so an offset makes sense for it too. This
  // depends on ProbeClipInput having run before.
  if (!plan.input->has_frame_field() && !plan.input_clip) {
    throw OptionError("--input-offset", line.input_offset,
                      "needs an --input sequence with a frame number field (#### or %04d), but "
                      "'" +
                          line.input + "' is a single file");
  }
  const std::optional<int32_t> offset = render_options::detail::ParseInt32(line.input_offset);
  if (!offset) throw OptionError("--input-offset", line.input_offset, "is not a whole number");
  for (const int32_t frame : plan.frames) {
    // Added in 64 bits, so frame 2147483647 with an offset of 1 is refused here instead of
    // overflowing. InputPathOfFrame later does the same sum in 32 bits and relies on this check.
    const int64_t input_frame = int64_t(frame) + *offset;
    if (input_frame < std::numeric_limits<int32_t>::min() ||
        input_frame > std::numeric_limits<int32_t>::max()) {
      throw OptionError("--input-offset", line.input_offset,
                        "takes frame " + std::to_string(frame) + " outside the frame numbers");
    }
  }
  plan.input_offset = *offset;
}

// Metal unless the reflection pop-up is found and never chooses it: a wrong guess only costs
// parallelism, never memory.
bool MetalLensPossible(const std::vector<ControlSpec>& controls,
                       const std::vector<PF_ParamDef>& registered, const RenderPlan& plan) {
  // `controls` and `registered` run in parallel, so i picks the same control in both. Settings
  // carry the control's own index instead and have to be searched.
  for (size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].option != "--reflection-type") continue;
    const std::optional<int32_t> metal = ParseChoice("metal", controls[i].choices);
    // A pop-up without an entry called metal gives nothing to rule it out by, so the answer is
    // yes.
    if (!metal) return true;
    for (const ControlSetting& setting : plan.controls) {
      if (setting.index != controls[i].index) continue;
      // One key that chooses metal is enough, even if the other keys do not. Only a control that
      // was not set falls through to its registered default below.
      for (const minihost::ParamValue::Key& key : setting.value.keys) {
        if (key.value == *metal) return true;
      }
      return false;
    }
    return registered[i].u.pd.default_value == *metal;
  }
  return true;
}

void PlanControls(const CommandLine& line, const std::vector<ControlSpec>& controls,
                  const std::vector<PF_ParamDef>& registered, RenderPlan& plan) {
  for (size_t i = 0; i < controls.size(); ++i) {
    // Controls the user did not set are left out of the plan. control_values has one entry for
    // each control, in the same order.
    if (line.control_values[i].empty()) continue;
    plan.controls.push_back(
        {controls[i].index, ControlValueOf(controls[i], registered[i], line.control_values[i])});
  }
  // Comes after the loop because it looks through the settings just stored.
  plan.metal_lens = MetalLensPossible(controls, registered, plan);
}

// `4G`, `512M`, `1.5GB`, `800MiB` or bytes; units of 1024.
uint64_t ParseMemorySize(const std::string& text) {
  const std::string_view trimmed = render_options::detail::Trimmed(text);
  // Cuts at the first character that is neither a digit nor a dot: "1.5GB" gives 1.5 and GB, which
  // is 1610612736 bytes. "8 G" is refused because its unit begins with a space, and "1e3" because
  // E3 is no unit. "-4G" leaves no number at all.
  const size_t unit_at = trimmed.find_first_not_of("0123456789.");
  const std::optional<double> number =
      render_options::detail::ParseReal(trimmed.substr(0, unit_at));
  std::string unit(unit_at == std::string_view::npos ? "" : trimmed.substr(unit_at));
  for (char& c : unit) c = char(std::toupper(static_cast<unsigned char>(c)));
  const std::pair<const char*, double> units[] = {{"", 1.0},
                                                  {"B", 1.0},
                                                  {"K", 1024.0},
                                                  {"KB", 1024.0},
                                                  {"KIB", 1024.0},
                                                  {"M", 1048576.0},
                                                  {"MB", 1048576.0},
                                                  {"MIB", 1048576.0},
                                                  {"G", 1073741824.0},
                                                  {"GB", 1073741824.0},
                                                  {"GIB", 1073741824.0},
                                                  {"T", 1099511627776.0},
                                                  {"TB", 1099511627776.0},
                                                  {"TIB", 1099511627776.0}};
  for (const auto& [name, scale] : units) {
    // The limit lies just below 2 to the power of 64, about 1.845e19. Converting a larger double
    // to uint64_t would be undefined, so such a size ends in the error below.
    if (number && *number > 0 && unit == name && *number * scale < 1.8e19)
      return uint64_t(*number * scale);
  }
  throw OptionError("--max-memory", text,
                    "is not a memory size above zero such as 8G, 512M or 1.5GB");
}

bool Varies(const minihost::ParamValue& value) {
  // Comparing with the first key is enough, since values that all equal it equal each other. Keys
  // 0:5 and 10:5 count as constant, and a value without keys never reaches front().
  for (const minihost::ParamValue::Key& key : value.keys) {
    if (key.value != value.keys.front().value) return true;
  }
  return false;
}

// True unless both integrated controls are registered and stay constant.
bool IntegratedControlsVary(const std::vector<ControlSpec>& controls,
                            const std::vector<ControlSetting>& settings) {
  int constant = 0;
  for (const ControlSpec& control : controls) {
    // A control without a setting stays at its default and so counts as constant.
    if (!IsIntegratedControl(control.name)) continue;
    for (const ControlSetting& setting : settings) {
      if (setting.index == control.index && Varies(setting.value)) return true;
    }
    ++constant;
  }
  // With both controls present and steady the count is 2 and the answer is false. If only one is
  // registered the count stops at 1 and the answer is true, the cautious one.
  return constant != 2;
}

void ProbeClipInput(const CommandLine& line, RenderPlan& plan) {
  if (!IsClipInput(line.input)) return;
  if (!imageio::ClipsAvailable())
    throw RenderFailure(kExitInputUnreadable, imageio::ClipsUnavailableText());
  // --max-size is parsed here as well as in PlanRender, because the clip is opened before
  // plan.read_options is filled.
  int32_t max_size = imageio::kDefaultMaxImageSize;
  if (!line.max_size.empty()) {
    max_size = render_options::ParseCount("--max-size", line.max_size, 1,
                                          std::numeric_limits<int32_t>::max(), "pixels");
  }
  plan.video_stream = VideoStreamOf(line);
  try {
    // Opened only to read what the header says; the reader closes at the end of this block, and
    // the plan keeps a copy of its info.
    const imageio::ClipReader reader(imageio::PathFromUtf8(line.input), 1, max_size, false,
                                     plan.video_stream);
    plan.clip = reader.info();
  } catch (const imageio::ImageReadError& error) {
    throw RenderFailure(kExitInputUnreadable, error.what());
  }
  plan.input_clip = true;
}

// A render whose first frame lies past the clip's end would fail before writing anything: it is
// refused before anything renders. The count may be an estimate, so the frame itself is sought.
void CheckClipReachesFirstFrame(const CommandLine& line, const RenderPlan& plan) {
  if (!plan.clip || plan.frames.empty()) return;
  const int64_t first =
      int64_t(*std::min_element(plan.frames.begin(), plan.frames.end())) + plan.input_offset;
  // A first frame within the stated count is accepted without opening the file. Starting at frame
  // 200 of a clip said to hold 150, the reader is asked for the frame itself.
  if (first < plan.clip->frame_count) return;
  try {
    imageio::ClipReader reader(imageio::PathFromUtf8(line.input), 1, plan.read_options.max_size,
                               false, plan.video_stream);
    // The picture is dropped; what counts is whether reading it throws.
    reader.ReadFrame(first);
  } catch (const imageio::ImageReadError& error) {
    throw RenderFailure(kExitInputUnreadable, std::string(error.what()) + "; nothing was rendered");
  }
}

std::string ClipRateText(const imageio::ClipInfo& clip) {
  return std::to_string(clip.rate.num) + "/" + std::to_string(clip.rate.den);
}

// Every frame of an input clip (from the frame --input-offset makes 0), else frame 0.
std::string DefaultFrames(const CommandLine& line, const RenderPlan& plan) {
  if (!plan.clip) return "0";
  const std::optional<int32_t> offset = line.input_offset.empty()
                                            ? std::optional<int32_t>(0)
                                            : render_options::detail::ParseInt32(line.input_offset);
  if (!offset) throw OptionError("--input-offset", line.input_offset, "is not a whole number");
  // For a clip of 100 frames, an offset of 10 gives 0-89, which read clip frames 10 to 99. An
  // offset of -10 gives 10-109, which read 0 to 99, since frames before 10 would read from before
  // the clip's start.
  const int64_t last = plan.clip->frame_count - 1 - *offset;
  const int64_t first = std::max<int64_t>(0, -int64_t(*offset));
  if (plan.clip->frame_count <= 0 || last < first) {
    throw RenderFailure(
        kExitInputUnreadable,
        "the clip '" + line.input + "' holds no frames for the render; give --frames");
  }
  // Checked before the range becomes text, so a wild frame count is blamed on the clip rather than
  // on a --frames list the user did not write.
  if (last - first + 1 > render_options::kMaxFrameCount) {
    throw RenderFailure(kExitInputUnreadable,
                        "the clip '" + line.input + "' says it holds " +
                            std::to_string(plan.clip->frame_count) + " frames, more than the " +
                            std::to_string(render_options::kMaxFrameCount) +
                            " a render takes (its header is likely wrong); give --frames");
  }
  return std::to_string(first) + "-" + std::to_string(std::min<int64_t>(last, INT32_MAX));
}

}  // namespace

RenderPlan PlanRender(const CommandLine& line, const std::vector<ControlSpec>& controls,
                      const std::vector<PF_ParamDef>& registered) {
  // Words without an option are gathered as contact sheet images, so finding any while a render is
  // planned means that an -i or -o was forgotten.
  if (!line.sheet_images.empty()) {
    const std::vector<std::string>& words = line.sheet_images;
    // "spumora-render clip.mp4 out.mov": the input and output without their options.
    const std::string hint =
        line.input.empty() && line.output.empty() && words.size() == 2
            ? "; the input and output take -i and -o: spumora-render -i " + words[0] + " -o " +
                  words[1]
            : "; the input takes -i and the output -o (words without an option are the images "
              "of --contact-sheet)";
    throw RenderFailure(kExitUsage, "unexpected argument '" + words.front() + "'" + hint);
  }
  RenderPlan plan;
  // Has to come first: the rate, the frame list, the input offset and the video stream all depend
  // on whether the input is a clip.
  ProbeClipInput(line, plan);
  if (!plan.input_clip) VideoStreamOf(line);  // refuses it without a clip
  // --fps wins over the clip's own rate, and 25 is used when there is neither. The text is kept
  // because error messages quote it.
  const std::string fps = !line.fps.empty() ? line.fps
                          : plan.clip       ? ClipRateText(*plan.clip)
                                            : "25";
  plan.frames =
      render_options::ParseFrameList(line.frames.empty() ? DefaultFrames(line, plan) : line.frames);
  plan.rate =
      line.fps.empty() && plan.clip ? ClipRate(line, fps) : render_options::ParseFrameRate(fps);
  CheckFrameTimes(line, plan.frames, plan.rate, fps);
  // Needs plan.frames, since several frames require a numbered output name or a clip.
  PlanOutputs(line, plan);
  PlanSettings(line, plan);
  PlanControls(line, controls, registered, plan);
  plan.integrated_controls_vary = IntegratedControlsVary(controls, plan.controls);
  PlanInput(line, plan);
  plan.read_options.exr_layer = line.exr_layer;
  if (!line.max_size.empty()) {
    plan.read_options.max_size = render_options::ParseCount(
        "--max-size", line.max_size, 1, std::numeric_limits<int32_t>::max(), "pixels");
  }
  plan.background =
      render_options::ParseBackground(line.background.empty() ? "transparent" : line.background);
  // A first render into a clip that holds no alpha shows the footage under the bubbles, rather
  // than bubbles on black.
  if (plan.output_clip && !plan.clip_encoding.keeps_alpha && line.background.empty()) {
    plan.background.kind = render_options::BackgroundChoice::Kind::kInput;
    plan.background_for_no_alpha = true;
  }
  // hardware_concurrency may return 0 when the number is unknown, so at least one is assumed.
  plan.cores = line.threads.empty()
                   ? int(std::max(1u, std::thread::hardware_concurrency()))
                   : render_options::ParseCount("--threads", line.threads, 1, 1024, "threads");
  // More threads than frames would have nothing to do: 16 cores and 3 frames give 3. RunRender may
  // lower the number further to fit the memory.
  plan.threads = std::min<int>(plan.cores, int(plan.frames.size()));
  if (!line.max_memory.empty()) plan.max_memory = ParseMemorySize(line.max_memory);
  // Waits until the input offset and the size limit are in the plan, as it uses both to find and
  // read the first frame.
  CheckClipReachesFirstFrame(line, plan);
  plan.quiet = line.quiet;
  if (line.keep_damaged_frames && !plan.input_clip) {
    throw RenderFailure(kExitUsage,
                        "--keep-damaged-frames is for an --input video file, whose frames may be "
                        "damaged; '" +
                            line.input + "' is not one");
  }
  plan.keep_damaged_frames = line.keep_damaged_frames;
  plan.assume_yes = line.yes;
  // Comes last because it needs the frames, the input with its offset and both outputs to work out
  // every path.
  CheckOutputsSpareInput(plan);
  return plan;
}

int VideoStreamOf(const CommandLine& line) {
  // -1 stands for no stream chosen. Streams that are named count from 0, so the two cannot be
  // confused.
  if (line.video_stream.empty()) return -1;
  if (!IsClipInput(line.input))
    throw OptionError("--video-stream", line.video_stream, "needs an --input video file");
  return render_options::ParseCount("--video-stream", line.video_stream, 0, 65535, "");
}

bool IsClipInput(const std::string& input) {
  if (input.empty() || input == "-") return false;
  const render_options::FramePattern pattern = render_options::ParseFramePattern(input, "--input");
  // A numbered name is a sequence of stills, whatever its extension.
  if (pattern.has_frame_field()) return false;
  // A pipe carries a still (see the stream reader); a clip is read from a file it can seek in.
  const std::filesystem::path path = imageio::PathFromUtf8(input);
  std::error_code error;
  // A missing file gets past this test. With an extension that is not a still image's it counts as
  // a clip, and the failure to open it is then reported as a clip's.
  if (std::filesystem::exists(path, error) && !std::filesystem::is_regular_file(path, error))
    return false;
  return !imageio::IsStillImagePath(path);
}

std::string InputPathOfFrame(const RenderPlan& plan, int32_t frame) {
  // Needs plan.input to be set, so it must not be called for the built-in card. Frame 12 with an
  // offset of 100 reads file number 112.
  return render_options::FormatFramePath(*plan.input, frame + plan.input_offset);
}

minihost::RenderSettings SettingsAtFrame(const RenderPlan& plan, int32_t frame) {
  minihost::RenderSettings settings = plan.settings;
  // CheckFrameTimes has made sure this product fits for the planned frames; with a step of 1001,
  // frame 48 is at time 48048. Everything else is the same for all frames.
  settings.current_time = frame * plan.rate.frame_step;
  return settings;
}

void CheckRegionInFrame(const RenderPlan& plan, int32_t frame_width, int32_t frame_height) {
  if (!plan.region) return;
  const PF_Rect& region = *plan.region;
  // Right and bottom are exclusive, so they may equal the frame's size: 0,0,1920,1080 fits a frame
  // of 1920x1080. Left and top need no test, as ParseRegion refuses negative and empty rectangles.
  if (region.right > frame_width || region.bottom > frame_height) {
    throw RenderFailure(kExitUsage, "--region: '" + RectText(region) +
                                        "' reaches outside the frame of " +
                                        std::to_string(frame_width) + "x" +
                                        std::to_string(frame_height) + " render pixels");
  }
}
