/*
 * Turns the input named by a render plan into the worlds an effect is applied to, all at one depth
 * and one size. The constructor takes one of four routes: the built-in card, a clip, a still or a
 * numbered sequence. The card and the still are made there and kept in still_, while a clip or
 * sequence leaves still_ empty and is decoded frame by frame in LayerOf. Depth and size are
 * settled before the constructor returns, and the warnings about them go to standard error. The
 * plan is kept by reference, so it must outlive the source.
 */
#include "renderer/layer_source.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "imageio/image_world.h"
#include "imageio/test_card.h"
#include "imageio/utf8_path.h"
#include "renderer/exit_status.h"

namespace {

// Every throw below goes through here, so a bad input ends the render with the same exit status
// whichever route found it.
RenderFailure InputFailure(const std::string& message) {
  return RenderFailure(kExitInputUnreadable, message);
}

std::string SizeText(int32_t width, int32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// ceil(size / n), as the host's box average gives.
int32_t Reduced(int32_t size, int32_t factor) { return (size + factor - 1) / factor; }

// Prints the enumerator's own number as the --depth value, so the two must stay equal.
std::string BitsText(minihost::Depth depth) { return std::to_string(int(depth)); }

std::string InputName(const std::string& path) {
  return IsStandardStream(path) ? "standard input" : "'" + path + "'";
}

}  // namespace

minihost::Depth OwnDepthOf(imageio::SampleType sample) {
  switch (sample) {
    case imageio::SampleType::kU8:
      return minihost::Depth::k8;
    case imageio::SampleType::kU16:
      return minihost::Depth::k16;
    // Floats leave the switch for the return after it, which also gives the function a result for
    // a value outside the enumeration.
    case imageio::SampleType::kF32:
      break;
  }
  return minihost::Depth::k32;
}

std::optional<std::string> DepthLoss(minihost::Depth depth, imageio::SampleType sample,
                                     int source_bits) {
  const bool floats = sample == imageio::SampleType::kF32;
  // A 10-bit clip arrives here as kU16 with source_bits 10, and the text then says 10 bits, not
  // the 16 of its container.
  if (depth == minihost::Depth::k8 && sample != imageio::SampleType::kU8) {
    return (floats ? std::string("they are floats; values outside 0 to 1 are clipped and ")
                   : "they have " + std::to_string(source_bits) + " bits; ") +
           "each channel keeps 256 levels";
  }
  if (depth == minihost::Depth::k16 && floats) {
    return std::string(
        "they are floats; values outside 0 to 1 are clipped and each channel keeps 32769 levels");
  }
  // 10 and 12-bit sources fit a 16-bit world's 0 to 32768 whole.
  if (depth == minihost::Depth::k16 && sample == imageio::SampleType::kU16 && source_bits > 15) {
    // 16-bit samples have 65536 values and the world has 32769 levels, so neighbouring values have
    // to share a level.
    return std::string(
        "they have 16 bits, and a 16-bit world holds 0 to 32768, so each sample loses its last "
        "bit; --depth 32 keeps every bit");
  }
  return std::nullopt;
}

minihost::Depth LayerSource::DepthFor(imageio::SampleType sample, const std::string& path,
                                      int source_bits) const {
  // A depth given in the plan wins even when it loses data; the loss is only reported. Without
  // one, a 16-bit file gets a 16-bit world and still draws the warning, worded as "the default
  // --depth 16".
  const minihost::Depth depth = plan_.depth.value_or(OwnDepthOf(sample));
  if (const std::optional<std::string> loss = DepthLoss(depth, sample, source_bits)) {
    std::cerr << "spumora-render: " << (plan_.depth ? "" : "the default ") << "--depth "
              << BitsText(depth) << " is below the samples of " << InputName(path) << ": " << *loss
              << '\n';
  }
  return depth;
}

LayerSource::LayerSource(const RenderPlan& plan) : plan_(plan) {
  if (!plan.input) {
    depth_ = plan.depth.value_or(minihost::Depth::k8);
    still_ = Prepared(imageio::MakeTestCard(plan.card.width, plan.card.height, depth_, plan.cores));
  } else if (plan.input_clip) {
    // OpenClip sets the depth and size itself. The return is needed because the lines at the end
    // of the constructor dereference still_, which a clip never fills.
    OpenClip();
    return;
  } else if (!plan.input->has_frame_field()) {
    // Read once, before its depth is known: the still may come from a pipe.
    const std::string path = InputPathOfFrame(plan, 0);
    // Opening a named pipe waits until a program opens it to write: said, not silent.
    std::error_code not_there;
    // With an error code passed, a missing path gives false instead of throwing, so the read below
    // is what reports it.
    if (std::filesystem::is_fifo(imageio::PathFromUtf8(path), not_there)) {
      std::cerr << "spumora-render: waiting for a program to write a PNG image into the named "
                << "pipe '" << path << "'\n";
    }
    try {
      const imageio::Image image =
          imageio::ReadImage(imageio::PathFromUtf8(path), plan.read_options);
      depth_ = DepthFor(image.sample(), path);
      metadata_ = image.metadata;
      metadata_path_ = path;
      // The conversion needs depth_, which is known only once the decoded image has told its
      // sample type.
      still_ = Prepared(imageio::ImageToWorld(image, depth_));
    } catch (const imageio::ImageReadError& error) {
      throw InputFailure(error.what());
    }
  } else {
    // Must come first: it fills first_ and first_frame_, which the next lines use, and sets the
    // width and height.
    CheckSequence();
    metadata_path_ = InputPathOfFrame(plan, first_frame_);
    depth_ = DepthFor(first_.sample, metadata_path_);
    // The first frame speaks for the sequence's metadata.
    try {
      // Reads the whole first image but keeps only its metadata; LayerOf reads the file again when
      // the frame is rendered.
      metadata_ =
          imageio::ReadImage(imageio::PathFromUtf8(metadata_path_), plan.read_options).metadata;
    } catch (const imageio::ImageReadError& error) {
      throw InputFailure("frame " + std::to_string(first_frame_) + ": " + error.what());
    }
    return;
  }
  // Only the card and the still get here. Their size is taken after Prepared, so it is already the
  // reduced one.
  width_ = still_->width();
  height_ = still_->height();
}

// What the render does with a clip that is not plain progressive frames at the render's rate,
// one line each.
void LayerSource::ReportClipShape(const std::string& path, const imageio::ClipInfo& info) const {
  const std::string name = "spumora-render: '" + path + "' ";
  // A rotation of 90 is reported as 90 degrees anticlockwise, and 270 as 360 - 270 = 90 degrees
  // clockwise.
  if (info.rotation != 0) {
    // The display matrix turns anticlockwise; a quarter turn the other way is said as one.
    const std::string turned =
        info.rotation == 180 ? "upside down"
        : info.rotation < 180
            ? "turned " + std::to_string(info.rotation) + " degrees anticlockwise"
            : "turned " + std::to_string(360 - info.rotation) + " degrees clockwise";
    std::cerr << name << "asks to be shown " << turned
              << "; its frames are rendered as stored, unturned (ffmpeg -i CLIP -c:a copy "
                 "turned.mov turns them)\n";
  }
  if (!info.interlaced.empty()) {
    std::cerr << name << "is interlaced (" << info.interlaced
              << "); each frame is rendered as one picture, both fields together (ffmpeg -i CLIP "
                 "-vf bwdif -c:a copy deinterlaced.mov deinterlaces it)\n";
  }
  const render_options::FrameRate& rate = plan_.rate;
  // Cross-multiplying in 64 bits compares the two fractions exactly: 30000/1000 equals 30/1, with
  // no rounding to raise a false warning.
  if (int64_t(rate.time_scale) * info.rate.den != int64_t(info.rate.num) * rate.frame_step) {
    // The clip's rate divided by the render's: a 25/1 clip at --fps 50/1 gives 0.5, so the render
    // plays half as long.
    const double stretch =
        double(info.rate.num) * rate.frame_step / (double(rate.time_scale) * info.rate.den);
    char factor[32];
    std::snprintf(factor, sizeof factor, "%.3g", stretch);
    std::cerr << name << "runs at " << info.rate.num << "/" << info.rate.den
              << " frames a second: each of its frames is one frame at --fps " << rate.time_scale
              << "/" << rate.frame_step << ", so the render plays " << factor << " times as long"
              << (plan_.output_clip && info.audio_streams > 0
                      ? ", and the copied audio, at its own speed, no longer matches it"
                      : "")
              << '\n';
  }
}

void LayerSource::OpenClip() {
  const std::string path = InputPathOfFrame(plan_, 0);
  try {
    clip_ = std::make_unique<ClipFrames>(imageio::PathFromUtf8(path), plan_.threads,
                                         plan_.read_options.max_size, plan_.keep_damaged_frames,
                                         plan_.video_stream);
  } catch (const imageio::ImageReadError& error) {
    throw InputFailure(error.what());
  }
  const imageio::ClipInfo& info = clip_->info();
  // The stream's description stands in for a file header, so file_pixels() and file_sample()
  // answer for a clip as they do for a sequence.
  first_.width = info.width;
  first_.height = info.height;
  first_.sample = info.sample;
  first_.channels = info.alpha ? "RGBA" : "RGB";
  // Passes the clip's real bit count, so a 10-bit clip widened to 16-bit samples is not reported
  // as losing its last bit.
  depth_ = DepthFor(info.sample, path, info.bits);
  if (info.variable_rate) {
    // At a rate of 25/1, frame 50 is the picture shown at 50 x 1/25 = 2 s.
    std::cerr << "spumora-render: '" << path << "' has a variable frame rate; frame f is the "
              << "picture shown at f x " << info.rate.den << "/" << info.rate.num << " s\n";
  }
  ReportClipShape(path, info);
  // Worked out without decoding a frame, so it must round up as Downsample does: 1921 pixels at a
  // factor of 2 give (1921 + 1) / 2 = 961.
  width_ = Reduced(info.width, plan_.downsample);
  height_ = Reduced(info.height, plan_.downsample);
}

void LayerSource::FitTo(int threads) const {
  // Does nothing for the other inputs, which have no reader to shrink.
  if (!clip_) return;
  try {
    clip_->FitTo(threads);
  } catch (const imageio::ImageReadError& error) {
    throw InputFailure(error.what());
  }
}

void LayerSource::ReportDamagedFrames() const {
  if (!clip_) return;
  const std::vector<int64_t> damaged = clip_->DamagedFramesShown();
  if (damaged.empty()) return;
  std::string list;
  // Joins runs of consecutive frames: 3, 4, 5, 9 becomes "3-5, 9". Each pass starts just after the
  // run before it, and a run is found only where the numbers rise by one.
  for (size_t i = 0; i < damaged.size();) {
    size_t end = i;
    while (end + 1 < damaged.size() && damaged[end + 1] == damaged[end] + 1) ++end;
    list += (list.empty() ? "" : ", ") + std::to_string(damaged[i]) +
            (end > i ? "-" + std::to_string(damaged[end]) : "");
    i = end + 1;
  }
  std::cerr << "spumora-render: " << (damaged.size() == 1 ? "frame " : "frames ") << list << " of '"
            << InputPathOfFrame(plan_, 0) << "' " << (damaged.size() == 1 ? "is" : "are")
            << " damaged (the data cannot be decoded) and "
            << (damaged.size() == 1 ? "shows the picture decoded before it"
                                    : "show the picture decoded before each")
            << " (--keep-damaged-frames)\n";
}

void LayerSource::ReportNotCarried(imageio::ImageFormat format) const {
  // The card and clip routes never set metadata_, so nothing is reported for them.
  if (!metadata_) return;
  const std::vector<std::string> lost = imageio::NotCarried(*metadata_, format);
  if (lost.empty()) return;
  std::string text;
  for (const std::string& item : lost) text += (text.empty() ? "" : "; ") + item;
  std::cerr << "spumora-render: not carried from " << InputName(metadata_path_)
            << " to the output: " << text << '\n';
}

// Takes the world by value so that at full resolution it is moved into the shared pointer;
// otherwise a reduced world is made from it.
std::shared_ptr<const minihost::World> LayerSource::Prepared(minihost::World layer) const {
  if (plan_.downsample == 1) return std::make_shared<const minihost::World>(std::move(layer));
  return std::make_shared<const minihost::World>(
      minihost::Downsample(layer, plan_.downsample, plan_.downsample));
}

// Goes through all planned frames even after a failure, so that the one error thrown at the end
// can name the first problem and count the rest.
void LayerSource::CheckSequence() {
  bool have_first = false;
  size_t problems = 0;
  std::string first_problem;
  for (const int32_t frame : plan_.frames) {
    try {
      const std::string path = InputPathOfFrame(plan_, frame);
      std::error_code error;
      if (!std::filesystem::exists(imageio::PathFromUtf8(path), error)) {
        throw InputFailure("frame " + std::to_string(frame) + ": the input '" + path +
                           "' does not exist; the sequence '" + plan_.input_text +
                           "' needs input frame " + std::to_string(frame + plan_.input_offset));
      }
      const imageio::ImageHeader header =
          imageio::ReadImageHeader(imageio::PathFromUtf8(path), plan_.read_options);
      // The first header that can be read becomes the reference, and must be stored before
      // CheckHeader compares against it. If an earlier frame failed, the function throws at the
      // end, so after a normal return the reference is the first planned frame.
      if (!have_first) {
        first_ = header;
        first_frame_ = frame;
        have_first = true;
      }
      CheckHeader(frame, header);
    } catch (const imageio::ImageReadError& error) {
      // A reader's error does not get its frame number until here, while a RenderFailure from the
      // checks already names it. The counter rises either way, but only the first message is kept.
      if (problems++ == 0) first_problem = "frame " + std::to_string(frame) + ": " + error.what();
    } catch (const RenderFailure& failure) {
      if (problems++ == 0) first_problem = failure.what();
    }
  }
  if (problems > 1) {
    // With 3 of 10 frames failing, the message describes the first and adds "and 2 more of the 10
    // frames' inputs".
    first_problem += " (and " + std::to_string(problems - 1) + " more of the " +
                     std::to_string(plan_.frames.size()) + " frames' inputs fail these checks)";
  }
  if (problems > 0) throw InputFailure(first_problem);
  width_ = Reduced(first_.width, plan_.downsample);
  height_ = Reduced(first_.height, plan_.downsample);
}

// Serves both the check before the render and the one in LayerOf. Sample types are not compared: a
// file of another bit depth passes and is converted to depth_ like the rest.
void LayerSource::CheckHeader(int32_t frame, const imageio::ImageHeader& header) const {
  const std::string path = InputPathOfFrame(plan_, frame);
  const std::string as_first = " as in '" + InputPathOfFrame(plan_, first_frame_) + "' (frame " +
                               std::to_string(first_frame_) + ")";
  if (header.width != first_.width || header.height != first_.height) {
    throw InputFailure("frame " + std::to_string(frame) + ": the input '" + path + "' is " +
                       SizeText(header.width, header.height) + " pixels; expected " +
                       SizeText(first_.width, first_.height) + as_first);
  }
  if (header.channels != first_.channels) {
    throw InputFailure("frame " + std::to_string(frame) + ": the input '" + path +
                       "' has the channels " + header.channels + "; expected " + first_.channels +
                       as_first);
  }
}

std::shared_ptr<const minihost::World> LayerSource::LayerOf(int32_t frame) const {
  // Every frame shares this one world, which is const so that no frame can alter it for the
  // others.
  if (still_) return still_;
  const std::string path = InputPathOfFrame(plan_, frame);
  if (clip_) {
    try {
      // The frame is widened to 64 bits before the offset is added, so the sum cannot overflow 32
      // bits.
      return Prepared(
          imageio::ImageToWorld(clip_->Read(int64_t(frame) + plan_.input_offset), depth_));
    } catch (const imageio::ImageReadError& error) {
      throw InputFailure("frame " + std::to_string(frame) + ": " + error.what());
    }
  }
  try {
    // The header is checked again because the file may have been replaced since CheckSequence saw
    // it.
    CheckHeader(frame, imageio::ReadImageHeader(imageio::PathFromUtf8(path), plan_.read_options));
    const imageio::Image image =
        imageio::ReadImage(imageio::PathFromUtf8(path), plan_.read_options);
    // The header and the pixels come from two separate reads, so the decoded size is compared too;
    // a file swapped between them would otherwise give a layer that disagrees with width() and
    // height().
    if (image.width != first_.width || image.height != first_.height) {
      throw InputFailure("frame " + std::to_string(frame) + ": the input '" + path +
                         "' changed while the render ran: it is " +
                         SizeText(image.width, image.height) + " pixels; expected " +
                         SizeText(first_.width, first_.height));
    }
    return Prepared(imageio::ImageToWorld(image, depth_));
  } catch (const imageio::ImageReadError& error) {
    throw InputFailure("frame " + std::to_string(frame) + ": " + error.what());
  }
}
