// What a render is to do, checked as a whole before anything is read or rendered: the frames and
// their times, the host's render settings, the controls' values over time, the layer's source and
// the files to write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imageio/clip/clip_io.h"
#include "imageio/image_io.h"
#include "minihost/host.h"
#include "renderer/command_line.h"
#include "renderer/options/background_option.h"
#include "renderer/options/frame_pattern.h"
#include "renderer/options/frame_rate.h"
#include "renderer/options/view_options.h"

// "-": standard input as --input, standard output as --output.
inline bool IsStandardStream(const std::string& name) { return name == "-"; }

struct ControlSetting {
  int32_t index = 0;
  minihost::ParamValue value;
};

struct RenderPlan {
  std::vector<int32_t> frames;
  render_options::FrameRate rate;
  minihost::RenderSettings settings;     // everything but the frame's own times
  std::optional<minihost::Depth> depth;  // as given; none: the layer's own (see LayerSource)
  int32_t downsample = 1;
  std::optional<PF_Rect> region;  // render pixels
  std::vector<ControlSetting> controls;
  // Whether some frame may draw metal bubbles, whose lens samples areas of the layer through a
  // table the host builds for each layer world (a memory cost liquid bubbles do not have).
  bool metal_lens = true;

  // The layer: none, the built-in card; a pattern without a frame field, a still used for every
  // frame; otherwise a sequence whose input frame f + input_offset is the layer of frame f.
  std::optional<render_options::FramePattern> input;
  std::string input_text;  // as the user typed it
  int32_t input_offset = 0;
  render_options::CardSize card;
  imageio::ReadOptions read_options;
  // The input is a video file: frame f reads its frame f + input_offset.
  bool input_clip = false;
  bool keep_damaged_frames = false;       // a clip's damaged frames show their neighbour, listed
  std::optional<imageio::ClipInfo> clip;  // what the input clip says, read once while planning
  int video_stream = -1;                  // --video-stream; -1: the clip's first

  std::optional<render_options::FramePattern> output;
  bool to_standard_output = false;  // --output -: the single frame's PNG on standard output
  // The input's metadata, for the outputs (set once the input is read).
  std::shared_ptr<const imageio::ImageMetadata> metadata;
  imageio::ImageFormat format = imageio::ImageFormat::kPng;
  bool exr_half = false;
  imageio::PngCompression png_compression = imageio::PngCompression::kDefault;
  imageio::ExrCompression exr_compression = imageio::ExrCompression::kZip;
  imageio::TiffCompression tiff_compression = imageio::TiffCompression::kDeflate;
  // The output is one video file (the pattern has no frame field), with this encoder.
  bool output_clip = false;
  imageio::ClipEncoding clip_encoding;
  int video_quality = -1;  // --video-quality, 0-100; -1: the encoder's default
  std::optional<render_options::FramePattern> raw_output;
  render_options::BackgroundChoice background;
  // --background was not given and the clip output holds no alpha: the layer is the background.
  bool background_for_no_alpha = false;

  int cores = 1;    // --threads: the cores the whole render keeps busy
  int threads = 1;  // frames rendered at once: the cores, or fewer when there are fewer frames
  std::optional<uint64_t> max_memory;  // --max-memory, bytes
  bool quiet = false;
  bool assume_yes = false;  // go on through a long catch-up without asking
  // Bubble Speed or Wobble Frequency (the controls the effect integrates) changes over time, so
  // a frame integrated from time 0 can differ from the in-order pass's and only catch-up gives
  // the pass's. With both constant the effect's sums are whole multiples of the same raw
  // values either way, and a frame far from where an instance stands is cheaper integrated
  // from time 0 by the effect itself.
  bool integrated_controls_vary = true;
};

// Throws OptionError (or RenderFailure with kExitUsage) for values that cannot be used together.
RenderPlan PlanRender(const CommandLine& line,
                      const std::vector<spumora::bridge::ControlSpec>& controls,
                      const std::vector<PF_ParamDef>& registered);

// Whether --input names a video file: a single file that no still codec takes.
bool IsClipInput(const std::string& input);

// --video-stream as a stream number, -1 when not given. Throws OptionError.
int VideoStreamOf(const CommandLine& line);

// The input file frame f of the render reads (the still's path for a still input).
std::string InputPathOfFrame(const RenderPlan& plan, int32_t frame);

// The host's settings for one frame: frame f renders at f x step.
minihost::RenderSettings SettingsAtFrame(const RenderPlan& plan, int32_t frame);

// Throws RenderFailure (usage) when the region reaches outside a frame of this size.
void CheckRegionInFrame(const RenderPlan& plan, int32_t frame_width, int32_t frame_height);
