// The layers the effect is applied to, as the host hands them over: the built-in card, a still
// used for every frame, or a numbered sequence with a file for each frame; at the render depth,
// box-averaged to the render resolution.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "imageio/image_io.h"
#include "minihost/world.h"
#include "renderer/clip_frames.h"
#include "renderer/render_plan.h"

// The depth that holds a file's samples: 8 bits for 8-bit files, 16 for 16-bit, float for the rest.
minihost::Depth OwnDepthOf(imageio::SampleType sample);

// What a render at `depth` loses of a file holding `sample`; none when the depth holds it.
// `source_bits`: the bits the samples came from (a 10-bit clip's are widened to 16).
std::optional<std::string> DepthLoss(minihost::Depth depth, imageio::SampleType sample,
                                     int source_bits = 16);

class LayerSource {
 public:
  // Makes the card or reads the still once. For a sequence, checks the input file of every
  // planned frame from its header before any frame renders: it exists, can be read, and has the
  // size and channels of the first frame's. Throws RenderFailure (kExitInputUnreadable) naming
  // the frame, the file and what was expected.
  explicit LayerSource(const RenderPlan& plan);

  // The render depth: the one given, or the input's own (a sequence's first planned frame's; the
  // card's is 8 bits). A depth that holds less than the input's samples (one given below them,
  // or 16 bits for a 16-bit file, whose world holds 0 to 32768) has printed one line on
  // standard error saying what is lost.
  minihost::Depth depth() const { return depth_; }

  // What the input (a sequence's first planned frame) says beside its pixels, carried to the
  // outputs; none for the card. Says on standard error, in one line, what the outputs of
  // `format` cannot carry of it.
  std::shared_ptr<const imageio::ImageMetadata> metadata() const { return metadata_; }
  void ReportNotCarried(imageio::ImageFormat format) const;

  // Render pixels of every frame's layer.
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // A sequence reads a file for each frame; the card and a still are made once for all.
  bool per_frame() const { return !still_; }
  // A sequence's files: their full-resolution pixels and sample type.
  int64_t file_pixels() const { return int64_t(first_.width) * first_.height; }
  imageio::SampleType file_sample() const { return first_.sample; }

  // The layer of `frame`, its own world; a sequence's file is read on the calling thread. Throws
  // RenderFailure (kExitInputUnreadable) when the file cannot be read or no longer matches.
  std::shared_ptr<const minihost::World> LayerOf(int32_t frame) const;

  // Fewer frames at once than the plan had when the source was made: a clip's reader keeps
  // fewer decoded frames, and decodes on fewer threads.
  void FitTo(int threads) const;

  // With --keep-damaged-frames, one line on standard error listing the input clip's damaged
  // frames the render read (each showed the picture decoded before it).
  void ReportDamagedFrames() const;

 private:
  std::shared_ptr<const minihost::World> Prepared(minihost::World layer) const;
  minihost::Depth DepthFor(imageio::SampleType sample, const std::string& path,
                           int source_bits = 16) const;
  void CheckSequence();
  void CheckHeader(int32_t frame, const imageio::ImageHeader& header) const;
  void OpenClip();
  void ReportClipShape(const std::string& path, const imageio::ClipInfo& info) const;

  const RenderPlan& plan_;
  std::shared_ptr<const minihost::World> still_;  // the card or the still
  imageio::ImageHeader first_;                    // a sequence's first planned frame
  int32_t first_frame_ = 0;
  minihost::Depth depth_ = minihost::Depth::k8;
  std::shared_ptr<const imageio::ImageMetadata> metadata_;
  std::string metadata_path_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::unique_ptr<ClipFrames> clip_;  // a clip input's frames
};
