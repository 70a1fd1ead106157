/*
 * Registers the options of spumora-render with CLI11, each bound to a member of CommandLine, and
 * words what goes wrong with them. ModulePathOf scans the raw arguments first, since
 * DefineCommandLine needs the controls of a loaded module. After the parse, ParseErrorText words
 * an exception CLI11 threw, while CommandLineMistake looks over a parse that succeeded. Both quote
 * an option's own help through WhatItTakes, so the help strings are message text too. CLI11 keeps
 * references to the members, so the CommandLine must stay in place and outlive the parse.
 */
#include "renderer/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "bridge/controls.h"
#include "host/pf_fixed.h"

using spumora::bridge::ControlSpec;
using spumora::bridge::HyphenatedKey;

namespace {

constexpr const char* kDescription =
    "spumora-render renders the Spumora bubble effect over an image, an image sequence or a video\n"
    "file (or a built-in test card), for one frame, a range of frames or every frame of a clip,\n"
    "driving the effect module through a stand-in of its host.";

// The exit statuses and option names here are plain text: nothing ties them to the exit constants
// or to the definitions below, so a change there has to be repeated here by hand.
constexpr const char* kFooter =
    "Examples:\n"
    "  spumora-render -i plate.png -o bubbles.png\n"
    "      one frame of an image, the controls at their defaults\n"
    "  spumora-render -i plate.exr -o out/bubbles_####.exr -f 0-47 --depth 32 --exr-half \\\n"
    "      --bubble-speed 0:1,47:3 --reflection-type metal\n"
    "      48 float frames, speeding up, as half-float EXR\n"
    "  spumora-render -o card_%04d.png -f 0-23 --fps 23.976 --background input --shutter-angle "
    "180\n"
    "      the built-in card under its own bubbles, with motion blur\n"
    "  spumora-render -i plates/shot_####.exr -f 1001-1100 -o out/shot_####.exr --depth 32\n"
    "      a plate sequence, frame for frame\n"
    "  spumora-render -i clip.mov -o out.mov --bubble-amount 0:40,48:200\n"
    "      every frame of a video file, into ProRes 4444 with its audio (Linux)\n"
    "  spumora-render -i plate.tif -o crop.tif --region 100,50,612,306 --resolution half\n"
    "      a region of a half-resolution render\n"
    "  spumora-render -i plate.png -o shot_####.png -f 100-149 --threads 8\n"
    "      one chunk of a render-farm job\n"
    "  spumora-render --contact-sheet sheet.png --columns 4 frames_00*.png\n"
    "      thumbnails of rendered frames in a grid\n"
    "  spumora-render --list-controls\n"
    "      the controls, their ranges and the option each maps to\n"
    "\n"
    "Exit status: 0 done; 2 bad command line; 3 an input (image, clip or module) cannot be\n"
    "read; 4 an output cannot be written; 5 the effect answered with an error; 130 interrupted\n"
    "(Ctrl-C); 143 and 129 stopped by SIGTERM and SIGHUP.";

// std::to_chars gives the shortest text that reads back as the same double, whatever the locale:
// 1.5 stays "1.5" and 2.0 becomes "2". It writes no terminating zero, hence the string built up to
// the returned end. A 16.16 value in that form fits well within 32 characters.
std::string NumberText(PF_Fixed value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, pf::FixedToDouble(value)).ptr;
  return std::string(text, end);
}

// The range shown is valid_min to valid_max, the same limits ControlValueOf enforces, while the
// last key of the example uses slider_max. With a default of 1 and a slider_max of 3, the example
// for --bubble-speed ends in "0:1,47:3".
std::string SliderHelp(const ControlSpec& option, const PF_FixedSliderDef& slider) {
  const std::string low = NumberText(slider.valid_min), high = NumberText(slider.valid_max);
  const std::string fallback = NumberText(slider.default_value);
  return option.name + ": " + low + " to " + high + " (default " + fallback +
         "),\nor keyframes FRAME:VALUE,...\ne.g. " + option.option + " " + fallback + " or " +
         option.option + " 0:" + fallback + ",47:" + NumberText(slider.slider_max);
}

// Lists the choices in hyphenated form, joined by "|", and then as numbers from 1. The example
// shows both spellings: the last choice by name, and keyframes by number, so three choices give
// "0:1,24:3".
std::string PopupHelp(const ControlSpec& option, const PF_PopupDef& popup) {
  std::string names;
  for (const std::string& choice : option.choices)
    names += (names.empty() ? "" : "|") + HyphenatedKey(choice);
  // default_value counts from 1, so 2 means choices[1]. A default of 0 or beyond the list is
  // printed as its number alone, because indexing with it would read outside the vector.
  const size_t chosen = size_t(popup.default_value);
  const std::string default_name = chosen >= 1 && chosen <= option.choices.size()
                                       ? " " + HyphenatedKey(option.choices[chosen - 1])
                                       : "";
  // back() on an empty vector is undefined, so a pop-up without choices shows "1" in its example.
  const std::string last = option.choices.empty() ? "1" : HyphenatedKey(option.choices.back());
  return option.name + ": " + names + "\nor 1.." + std::to_string(option.choices.size()) +
         " (default " + std::to_string(popup.default_value) + default_name +
         "), or keyframes FRAME:CHOICE,...\ne.g. " + option.option + " " + last + " or " +
         option.option + " 0:1,24:" + std::to_string(option.choices.size());
}

// Where the program looks for the module when --module is not given.
#ifdef _WIN32
constexpr const char* kDefaultModulePlaces = "the one beside this program";
#else
constexpr const char* kDefaultModulePlaces =
    "the one beside this program, else the\ninstalled one in ../lib/spumora/ from its folder";
#endif

void DefineReports(CLI::App& app, CommandLine& line) {
  app.add_option("--module", line.module_path,
                 std::string("The effect module to load; by default ") + kDefaultModulePlaces +
                     ":\n" + line.module_path + "\ne.g. --module other/Spumora.so")
      ->option_text("PATH");
  app.add_flag("--about", line.about, "Print the effect's about text\ne.g. --about");
  app.add_flag("--info", line.info,
               "Print what the host learns from the module and its global set-up\ne.g. --info");
  app.add_flag("--list-controls", line.list_controls,
               "Print the controls the module registers: ranges, defaults, choices, and the\n"
               "option each maps to\ne.g. --list-controls");
  app.add_flag("--list-streams", line.list_streams,
               "Print the streams of the --input video file and what the render reads of it\n"
               "(also printed by --info with a video input)\ne.g. -i clip.mov --list-streams");
  app.add_flag("--check-install", line.check_install,
               "Report where the hosts of the OpenFX bundle, the frei0r filter and its\n"
               "Kdenlive description look for them, what is there, and whether it loads\n"
               "and works (the bundle and the filter render a frame to compare with this\n"
               "renderer's); status 0 when all work,\n"
               "3 when not\n"
               "e.g. --check-install");
}

// As in the other groups, each help ends with its "e.g. " part on one line, which WhatItTakes cuts
// out for error messages. An example split by a newline would be quoted only up to the break.
void DefineFiles(CLI::App& app, CommandLine& line) {
  app.add_option("-i,--input", line.input,
                 "The layer: a PNG, EXR or TIFF file (Windows: PNG), a numbered sequence of\n"
                 "them with #### or %04d where the frame number goes, as in --output, or a video\n"
                 "file (Linux); frame f of the render reads frame f + --input-offset; - reads\n"
                 "standard input (a pipe carries one PNG, the layer of every frame)\n"
                 "e.g. --input plates/shot_####.exr, --input clip.mov or --input -")
      ->option_text("FILE|PATTERN");
  app.add_option("--input-offset", line.input_offset,
                 "With an --input sequence or clip, the input frame number minus the render's\n"
                 "(default 0): a plate numbered from 1001 feeds frames 0-99 with --input-offset\n"
                 "1001\ne.g. --input-offset 1001")
      ->option_text("N");
  app.add_option("--video-stream", line.video_stream,
                 "With an --input video file of several video streams, the one to render, by\n"
                 "its number in --list-streams (default: the first)\ne.g. --video-stream 1")
      ->option_text("N");
  app.add_option("--card", line.card,
                 "Without --input, the built-in test card of this size (default 1920x1080)\ne.g. "
                 "--card 960x540")
      ->option_text("WxH");
  app.add_option(
         "-o,--output", line.output,
         "The frames to write, .png, .tif/.tiff or .exr (Windows: .png, .tif); the frame\n"
         "number goes where #### (one # per digit) or %04d stands; several frames need one;\n"
         "- writes a single frame's PNG to standard output; or one video file, .mov, .mkv,\n"
         ".mp4 or .webm (Linux), holding every frame\n"
         "e.g. --output out/shot_####.png, --output out.mov or --output -")
      ->option_text("PATTERN");
  app.add_option("-f,--frames", line.frames,
                 "The frames to render (default 0, or every frame of an input clip): 12, 0-47,\n"
                 "0-100x5 or 0-100:5 (every fifth), "
                 "1,5,9, negative ones as -8--5\ne.g. --frames 0-47")
      ->option_text("LIST");
  app.add_option(
         "--max-size", line.max_size,
         "The longest side accepted for an input image (default 30000)\ne.g. --max-size 40000")
      ->option_text("PIXELS");
  app.add_option("--raw-output", line.raw_output,
                 "Also (or instead of --output) write the effect's output world byte for byte:\n"
                 "a line 'spumora-raw DEPTH WIDTH HEIGHT ORIGIN_X ORIGIN_Y', then the rows; for\n"
                 "comparing builds and platforms, which write the same bytes; not an image format\n"
                 "e.g. --raw-output out/shot_####.raw")
      ->option_text("PATTERN");
}

// Defaults named in these texts are prose. CLI11 leaves a member untouched when its option is
// absent, so the value in force is the member's initializer in CommandLine, such as "full" for
// --resolution, or an empty string that stands for "not given". Change both together.
void DefineFrameSettings(CLI::App& app, CommandLine& line) {
  app.add_option("--fps", line.fps,
                 "Frames per second (default 25, or an input clip's own rate): a whole number, a\n"
                 "fraction, or 23.976, 29.97, "
                 "59.94 for their exact NTSC rates\ne.g. --fps 30000/1001")
      ->option_text("RATE");
  app.add_option("--depth", line.depth,
                 "Bits per channel: 8, 16 or 32 (float); by default the input's own: 8 for 8-bit\n"
                 "files and the card, 16 for 16-bit files, 32 for float and half. A 16-bit\n"
                 "world holds 0 to 32768, so a 16-bit file loses its last bit at 16 and keeps\n"
                 "every bit at 32\ne.g. --depth 32")
      ->option_text("BITS");
  app.add_option("--resolution", line.resolution,
                 "full, half, third or quarter: the layer is box-averaged to 1/n on both axes\n"
                 "and the effect renders at that resolution (default full)\ne.g. --resolution half")
      ->option_text("SCALE");
  app.add_option("--pixel-aspect", line.pixel_aspect,
                 "The layer's pixel aspect ratio (default 1/1)\ne.g. --pixel-aspect 2/1")
      ->option_text("N/D");
  app.add_option("--shutter-angle", line.shutter_angle,
                 "Motion blur: the shutter angle in degrees, 0 (the default) to 720\ne.g. "
                 "--shutter-angle 180")
      ->option_text("DEGREES");
  app.add_option("--quality", line.quality, "high or draft (default high)\ne.g. --quality draft")
      ->option_text("LEVEL");
  app.add_option("--region", line.region,
                 "Render only this rectangle of the frame, in render pixels, right and bottom\n"
                 "exclusive; PNG and TIFF hold the region alone, EXR the region inside the whole\n"
                 "frame\ne.g. --region 0,0,960,540")
      ->option_text("L,T,R,B");
  app.add_flag(
      "--legacy", line.legacy,
      "Render with the plain render command instead of the smart-render pair\ne.g. --legacy");
  // The example quotes the colour because a POSIX shell takes an unquoted # at the start of a word
  // as a comment and would drop the value.
  app.add_option("--background", line.background,
                 "What the bubbles are laid over: transparent (the default), input (the layer\n"
                 "itself; the default for a video output that holds no alpha, as H.264) or a\n"
                 "colour #RRGGBB\ne.g. --background '#202830'")
      ->option_text("WHAT");
  app.add_flag("--exr-half", line.exr_half,
               "Write EXR files as half floats instead of floats\ne.g. --exr-half");
  app.add_option("--exr-layer", line.exr_layer,
                 "The layer of an EXR input to read (its channels NAME.R, NAME.G, ...); by\n"
                 "default the channels outside any layer, or the one layer there is\n"
                 "e.g. --exr-layer beauty")
      ->option_text("NAME");
  app.add_option("--png-compression", line.png_compression,
                 "fast, default or small, all with the same pixels; compressing is most of a\n"
                 "PNG frame's time. On 1080p frames of the built-in card over its layer, fast\n"
                 "takes about nine tenths of default's time for files about a quarter larger,\n"
                 "and small about 35 times default's time for files about a fifth smaller\n"
                 "e.g. --png-compression fast")
      ->option_text("LEVEL");
  app.add_option("--exr-compression", line.exr_compression,
                 "none, rle, zips, zip (the default), piz, pxr24, b44, dwaa or dwab; pxr24,\n"
                 "b44, dwaa and dwab lose precision\ne.g. --exr-compression piz")
      ->option_text("METHOD");
  app.add_option(
         "--codec", line.codec,
         "The encoder of a video --output: prores4444 (alpha kept; the .mov default),\n"
         "prores (422 HQ), h264 (the .mp4 default), ffv1 (lossless, alpha kept; the .mkv\n"
         "default), png (lossless, alpha kept; .mov) or vp9 (alpha kept; the .webm default)\n"
         "e.g. --codec ffv1")
      ->option_text("NAME");
  app.add_option("--video-quality", line.video_quality,
                 "0 (smallest) to 100 (best), onto the video encoder's own scale (H.264 and VP9\n"
                 "CRF, ProRes quantiser); by default each encoder's usual good setting\n"
                 "e.g. --video-quality 90")
      ->option_text("N");
  app.add_option("--tiff-compression", line.tiff_compression,
                 "none, lzw or deflate (the default; Windows writes TIFF uncompressed)\n"
                 "e.g. --tiff-compression lzw")
      ->option_text("METHOD");
  app.add_option("--threads", line.threads,
                 "The cores the render uses (default: all): frames rendered at once, each thread\n"
                 "taking the next frame not yet started, and the EXR encoder's and decoder's\n"
                 "threads; the pixels are the same whatever N is\n"
                 "e.g. --threads 4")
      ->option_text("N");
  app.add_option("--max-memory", line.max_memory,
                 "The memory the render may use (default: what the system has available, within\n"
                 "the process's control group); fewer frames render at once when the estimate of\n"
                 "a frame's memory says they would not fit, and a frame above it by itself\n"
                 "renders alone, saying so\ne.g. --max-memory 12G")
      ->option_text("SIZE");
  app.add_flag("--keep-damaged-frames", line.keep_damaged_frames,
               "Render on past frames of an input video whose data cannot be decoded: each\n"
               "shows the picture decoded before it, and the damaged frames are listed at the\n"
               "end (without it such a frame fails the render, keeping the frames before it)\n"
               "e.g. --keep-damaged-frames");
  app.add_flag("-q,--quiet", line.quiet, "No progress display\ne.g. --quiet");
  app.add_flag("--yes", line.yes,
               "Go on without asking when frames far from 0 need more than about a minute of\n"
               "catch-up (each frame is reached through every frame before it; without --yes\n"
               "and not at a terminal such a command is refused)\ne.g. --yes");
}

// controls[i] and registered[i] must describe the same control, and registered needs at least as
// many entries as controls: the pairing is by index alone, with no check of names or lengths.
void DefineControls(CLI::App& app, CommandLine& line, const std::vector<ControlSpec>& controls,
                    const std::vector<PF_ParamDef>& registered) {
  // Sized before the loop because add_option keeps a reference to each element. Growing or
  // reassigning the vector after that could move the strings and leave CLI11 writing through
  // dangling references.
  line.control_values.assign(controls.size(), std::string());
  for (size_t i = 0; i < controls.size(); ++i) {
    const ControlSpec& option = controls[i];
    const PF_ParamDef& def = registered[i];
    // param_type says which member of the union u holds data: pd for a pop-up. Every other type is
    // read as a fixed slider through fd, so a new kind of control needs its own branch here and in
    // ControlValueOf.
    const bool popup = def.param_type == PF_Param_POPUP;
    app.add_option(option.option, line.control_values[i],
                   popup ? PopupHelp(option, def.u.pd) : SliderHelp(option, def.u.fd))
        ->option_text(popup ? "CHOICE" : "VALUE")
        ->group("Controls");
  }
}

void DefineContactSheet(CLI::App& app, CommandLine& line) {
  const std::string group = "Contact sheet";
  app.add_option("--contact-sheet", line.contact_sheet,
                 "Instead of rendering, lay the given images out as thumbnails in a grid and\n"
                 "write it to FILE (PNG)\ne.g. --contact-sheet sheet.png a.png b.png")
      ->option_text("FILE")
      ->group(group);
  app.add_option("--columns", line.sheet_columns, "Thumbnails a row (default 8)\ne.g. --columns 4")
      ->option_text("N")
      ->group(group);
  app.add_option(
         "--thumb-width", line.sheet_thumb_width,
         "Largest thumbnail width; images are shrunk by a whole factor to fit (default 240)\n"
         "e.g. --thumb-width 320")
      ->option_text("PIXELS")
      ->group(group);
  // A positional argument, so plain words on the command line land here. It sets its own policy
  // over the TakeLast default from DefineCommandLine, as several values are its normal use, and
  // CommandLineMistake passes over it for the same reason.
  app.add_option("images", line.sheet_images, "The contact sheet's images, in order")
      ->option_text("IMAGE...")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->group(group);
}

// get_lnames holds names without their dashes, so they are put back: "-i,--input" gives "--input"
// even when the user typed -i. An option without a long name, such as the positional images, falls
// back to get_name.
std::string LongName(const CLI::Option& option) {
  return option.get_lnames().empty() ? option.get_name() : "--" + option.get_lnames().front();
}

std::string Quoted(const std::string& value) { return "'" + value + "'"; }

// "'a', 'b' and 'c'".
std::string QuotedList(const std::vector<std::string>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    // The first value is tested before the last, so a single value gets no separator. Two values
    // are joined by " and " alone, with no comma.
    text += (i == 0 ? "" : i + 1 == values.size() ? " and " : ", ") + Quoted(values[i]);
  }
  return text;
}

// What an option takes and its example, from its help: "PATTERN, e.g. --output out/a.png".
std::string WhatItTakes(const CLI::Option& option) {
  const std::string& help = option.get_description();
  // The last "e.g. " is the one wanted, since the example closes the help and the text before it
  // may hold the same words.
  const size_t example = help.rfind("e.g. ");
  const std::string taken = option.get_option_text().empty() ? "a value" : option.get_option_text();
  if (example == std::string::npos) return taken;
  // For --depth this gives "BITS, e.g. --depth 32". When no newline follows the example, find
  // returns npos and the length becomes huge, which substr cuts to the end of the string.
  return taken + ", " + help.substr(example, help.find('\n', example) - example);
}

// Levenshtein distance: the fewest single-character insertions, deletions and replacements that
// turn a into b. One row of the table is kept and overwritten for each character of a. Two swapped
// letters cost 2, so "--fsp" is 2 away from "--fps".
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  // Row 0: an empty a becomes the first j characters of b by j insertions. With a empty this row
  // is the answer.
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // diagonal carries the previous row's value at j - 1, which the overwriting of row would
    // otherwise lose. row[0] becomes i, the cost of deleting the first i characters of a.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // In order: drop a character of a, insert one of b, or pair the two, which costs 1 only when
      // they differ. row[j] still holds the previous row's value here, while row[j - 1] already
      // belongs to the current row.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The option a mistyped name most likely meant, when one is close.
std::string Suggestion(const CLI::App& app, const std::string& typed) {
  std::string best;
  // Starting at 3 with a strict comparison admits distances of 0 to 2 only. On a tie the option
  // defined first is kept.
  size_t best_distance = 3;
  for (const CLI::Option* option : app.get_options()) {
    // The images argument has no dashes, so its name is nothing a mistyped option could have
    // meant.
    if (!option->nonpositional()) continue;
    const std::string name = LongName(*option);
    const size_t distance = EditDistance(typed, name);
    if (distance < best_distance) {
      best = name;
      best_distance = distance;
    }
  }
  return best.empty() ? "" : " (did you mean " + best + "?)";
}

// Reads what the failed parse left in app.remaining(), so it needs the same app that threw. A
// suggestion is made only for a single leftover; several are just listed.
std::string UnknownOptions(const CLI::App& app) {
  std::vector<std::string> extras = app.remaining();
  if (extras.empty()) return "unexpected argument";
  // Cuts off an attached value so that only names are compared: "--dpeth=16" becomes "--dpeth", at
  // distance 2 from "--depth". Without an "=", find returns npos and the whole word stays.
  std::string first = extras.front().substr(0, extras.front().find('='));
  if (extras.size() > 1) return "unknown options " + QuotedList(extras);
  return "unknown option " + Quoted(first) + Suggestion(app, first);
}

// CLI11 says which option in front of its own words: "--frames: 1 required TEXT missing".
const CLI::Option* OptionNamedIn(const CLI::App& app, const std::string& message) {
  // Null when the message has no colon or when the text before it names no option; the caller then
  // goes on to its other cases.
  const size_t colon = message.find(':');
  if (colon == std::string::npos) return nullptr;
  return app.get_option_no_throw(message.substr(0, colon));
}

}  // namespace

// Each case recognised here gets its own wording, and anything else falls through to CLI11's
// message unchanged. The last case matches CLI11's English text, so a change of that wording would
// not fail to build but would quietly bring back the library's message.
std::string ParseErrorText(const CLI::App& app, const CLI::ParseError& error) {
  const std::string message = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) return UnknownOptions(app);
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
    // Uses the long name whichever form CLI11 reported, so the message begins with the same name
    // the help and the other messages use.
    if (const CLI::Option* option = OptionNamedIn(app, message))
      return LongName(*option) + ": no value given; it takes " + WhatItTakes(*option);
  }
  // "Could not convert: --legacy = maybe", for a switch given a value.
  constexpr std::string_view kConvert = "Could not convert: ";
  // The first " = " ends the name, so a value that contains " = " itself stays whole. The value
  // options defined here bind to strings, which need no conversion; that leaves the switches as
  // the source of this error, and so the text can speak of a switch.
  const size_t equals = message.find(" = ");
  if (message.rfind(kConvert, 0) == 0 && equals != std::string::npos) {
    const std::string name = message.substr(kConvert.size(), equals - kConvert.size());
    return name + ": " + Quoted(message.substr(equals + 3)) +
           " is not a value it takes; it is a switch, given alone (" + name + ")";
  }
  return message;
}

// Call it after a parse that succeeded, as it reads the results stored in each option. It stops at
// the first mistake in the order the options were defined, so a line with two mistakes reports one
// at a time.
std::optional<std::string> CommandLineMistake(const CLI::App& app) {
  for (const CLI::Option* option : app.get_options()) {
    // A switch has an expected maximum of 0 and takes no value, so repeating it is let through.
    if (!option->nonpositional() || option->get_expected_max() == 0) continue;  // switches
    const std::string name = LongName(*option);
    // results() holds every value as typed. The member bound to the option has only the last one
    // under TakeLast, so a repeat could not be seen there.
    std::vector<std::string> given = option->results();
    if (given.size() > 1) {
      return name + ": given " + std::to_string(given.size()) + " times, " + QuotedList(given) +
             "; give it once, with " + WhatItTakes(*option);
    }
    // CLI11 takes the word after an option as its value even when it is another option.
    if (given.size() == 1 && given.front().size() > 1 && given.front()[0] == '-' &&
        app.get_option_no_throw(given.front().substr(0, given.front().find('=')))) {
      // Reached for "--input --output", where the second word names an option; cutting at "=" also
      // catches "--output=a.png". A lone "-" for standard input or output is let through by the
      // length test, and a frame list such as -8--5 because no option has that name.
      return name + ": no value given before " + Quoted(given.front()) + "; it takes " +
             WhatItTakes(*option);
    }
  }
  return std::nullopt;
}

void DefineCommandLine(CLI::App& app, CommandLine& line, const std::vector<ControlSpec>& controls,
                       const std::vector<PF_ParamDef>& registered) {
  app.description(kDescription);
  app.footer(kFooter);
  app.get_formatter()->column_width(34);
  // Every value is kept, so that an option given twice is said in our words (see
  // CommandLineMistake) rather than CLI11's.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // CLI11 copies the option defaults into an option when it is added, so these calls have to come
  // after the policy is set above. An option added earlier would keep CLI11's own policy, and
  // giving it twice could throw before CommandLineMistake sees it.
  DefineReports(app, line);
  DefineFiles(app, line);
  DefineFrameSettings(app, line);
  DefineControls(app, line, controls, registered);
  DefineContactSheet(app, line);
}

std::string ModulePathOf(int argc, const char* const* argv, const std::string& fallback) {
  constexpr std::string_view kFlag = "--module";
  std::string path = fallback;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // A --module at the very end has no value to take, so the path stays as it was and the full
    // parse is left to complain.
    if (argument == kFlag && i + 1 < argc) {
      // Advancing i consumes the value, so the path is not itself examined as an argument on the
      // next turn.
      path = argv[++i];
    } else if (argument.size() > kFlag.size() &&
               argument.substr(0, kFlag.size() + 1) == "--module=") {
      // Skips the 8 characters of the flag and the "=". A bare "--module=" gives an empty path,
      // not the fallback.
      path = std::string(argument.substr(kFlag.size() + 1));
    }
  }
  return path;
}
