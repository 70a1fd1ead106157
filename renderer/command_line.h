// The command line of spumora-render: every option, its help text with an example, and the values
// as the user typed them. Checking and combining the values is the render plan's job.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "bridge/controls.h"

struct CommandLine {
  std::string module_path;
  bool about = false;
  bool info = false;
  bool list_controls = false;
  bool check_install = false;

  std::string input;
  std::string input_offset;  // empty: not given
  std::string video_stream;  // empty: the clip's first video stream
  std::string card;          // empty: not given (1920x1080)
  std::string output;
  std::string raw_output;
  std::string frames;         // empty: 0, or every frame of an input clip
  std::string fps;            // empty: 25, or an input clip's own rate
  std::string codec;          // empty: the output container's default
  std::string video_quality;  // empty: the encoder's default
  bool list_streams = false;
  std::string depth;  // empty: the input's own
  std::string resolution = "full";
  std::string pixel_aspect = "1/1";
  std::string shutter_angle = "0";
  std::string quality = "high";
  std::string region;
  bool legacy = false;
  std::string background;  // empty: transparent, or the layer for a clip output without alpha
  bool exr_half = false;
  std::string exr_layer;
  std::string threads;          // empty: one per core
  std::string png_compression;  // empty: not given
  std::string exr_compression;
  std::string tiff_compression;
  std::string max_memory;  // empty: what the system has available
  bool quiet = false;
  bool yes = false;
  bool keep_damaged_frames = false;
  std::string max_size;  // empty: the readers' default

  // One entry per control, in the order of `spumora::bridge::ControlSpec`s; empty when not given.
  std::vector<std::string> control_values;

  std::string contact_sheet;
  std::vector<std::string> sheet_images;
  std::string sheet_columns = "8";
  std::string sheet_thumb_width = "240";
};

// `module_path` must already hold the module's path (see ModulePathOf), so that the help shows it.
void DefineCommandLine(CLI::App& app, CommandLine& line,
                       const std::vector<spumora::bridge::ControlSpec>& controls,
                       const std::vector<PF_ParamDef>& registered);

// What CLI11 refused, in the program's words: the option, what was given and what it takes.
std::string ParseErrorText(const CLI::App& app, const CLI::ParseError& error);

// What CLI11 lets through but the user did not mean: an option given more than once, or an
// option whose value is missing so that the next option became it. None when the line is sound.
std::optional<std::string> CommandLineMistake(const CLI::App& app);

// The --module value among the arguments, or `fallback`; read before the full command line can be
// defined, since the module supplies the control options.
std::string ModulePathOf(int argc, const char* const* argv, const std::string& fallback);
