/*
 * Each finished frame passes through WriteFrame, which calls WriteFiles and turns an image write
 * error into a RenderFailure. WriteFiles first writes the raw file, then narrows or pads the world
 * to the wanted rectangle, lays the background under it, and hands the result to the clip,
 * standard output or an image file. That order matters because the background can be laid into the
 * rendered world itself, which the raw file must hold unaltered. The string returned names what
 * was written, and with a clip an empty one tells the frame loop that the render stopped first.
 */
#include "renderer/frame_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "host/pf_rect.h"
#include "imageio/composite_background.h"
#include "imageio/image_world.h"
#include "imageio/utf8_path.h"
#include "renderer/exit_status.h"
#include "renderer/raw_world_file.h"

namespace {

// Without a region the layer's extent decides, not the effect's output, so an output larger than
// the layer is cropped to it and a smaller one padded.
PF_Rect WantedRect(const RenderPlan& plan, const minihost::World& layer) {
  if (plan.region) return *plan.region;
  return pf::ExtentOf(layer.pf());
}

// True only for the same origin and size: a world that is larger than `rect` and contains it gives
// false and goes through CopyRect.
bool Covers(const minihost::World& world, const PF_Rect& rect) {
  const PF_EffectWorld& pf = world.pf();
  return pf.origin_x == rect.left && pf.origin_y == rect.top &&
         pf.width == rect.right - rect.left && pf.height == rect.bottom - rect.top;
}

// The pixels of `rect` (frame coordinates); what the world does not hold is transparent. The
// plain render command always renders the whole frame, the smart pair what was requested.
minihost::World CopyRect(const minihost::World& world, const PF_Rect& rect) {
  // The copy takes the rectangle's corner as its origin, so later steps still find its place in
  // the frame.
  minihost::World copy(world.depth(), rect.right - rect.left, rect.bottom - rect.top, rect.left,
                       rect.top);
  const PF_EffectWorld& pf = world.pf();
  const PF_Rect held = pf::Intersect(rect, pf::ExtentOf(pf));
  const size_t pixel = minihost::BytesPerPixel(world.depth());
  // With a world spanning x 0 to 20 and a rect from 10 to 30, `held` is 10 to 20: ten pixels are
  // read from offset 10 of each row and written at offset 0. The width test matters when the two
  // do not overlap, as a negative width cast to size_t would become a huge length.
  for (int32_t y = held.top; y < held.bottom && held.left < held.right; ++y) {
    const uint8_t* from =
        world.row<uint8_t>(y - pf.origin_y) + size_t(held.left - pf.origin_x) * pixel;
    std::memcpy(copy.row<uint8_t>(y - rect.top) + size_t(held.left - rect.left) * pixel, from,
                size_t(held.right - held.left) * pixel);
  }
  copy.MarkPixelsChanged();
  return copy;
}

void LayOverBackground(const RenderPlan& plan, minihost::World& frame,
                       const minihost::World& layer) {
  using Kind = render_options::BackgroundChoice::Kind;
  const render_options::BackgroundChoice& background = plan.background;
  if (background.kind == Kind::kInput) {
    // The offsets say where the frame's corner lies within the layer: a frame at (100, 50) over a
    // layer at (0, 0) gives 100 and 50.
    imageio::CompositeOverWorld(frame, layer, frame.pf().origin_x - layer.pf().origin_x,
                                frame.pf().origin_y - layer.pf().origin_y);
  } else if (background.kind == Kind::kColour) {
    imageio::CompositeOverColour(frame, {background.red, background.green, background.blue});
  }
}

// The whole file at once, after the frame is encoded: a failed render writes nothing there.
void WriteStandardOutput(const std::vector<uint8_t>& bytes) {
  // Cleared so that an old error is not reported as this one's reason; a write that fails without
  // setting errno gets the general words below. The flush belongs to the test because buffered
  // bytes may fail only then.
  errno = 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
                       std::fflush(stdout) == 0;
  if (!written) {
    throw RenderFailure(kExitOutputUnwritable,
                        "cannot write standard output: " +
                            std::string(errno ? std::strerror(errno) : "the write failed"));
  }
}

void WriteImageOf(const RenderPlan& plan, const std::string& path, const minihost::World& frame,
                  const minihost::World& layer) {
  imageio::WriteOptions options;
  options.exr_half = plan.exr_half;
  options.png = plan.png_compression;
  options.exr = plan.exr_compression;
  options.tiff = plan.tiff_compression;
  options.metadata = plan.metadata;
  // An EXR gets explicit windows only for a region or when the input's origin is not zero;
  // otherwise the options keep their defaults.
  const bool placed = plan.metadata && (plan.metadata->origin_x || plan.metadata->origin_y);
  if ((plan.region || placed) && plan.format == imageio::ImageFormat::kExr) {
    options.display_width = layer.width();
    options.display_height = layer.height();
    options.data_x = frame.pf().origin_x;
    options.data_y = frame.pf().origin_y;
    // The input's display window keeps its place; at a reduced resolution, in render pixels.
    if (plan.metadata) {
      // An origin of 100 at a downsample of 2 becomes 50.
      options.display_x = plan.metadata->origin_x / plan.downsample;
      options.display_y = plan.metadata->origin_y / plan.downsample;
    }
  }
  const imageio::SampleType sample = imageio::SampleTypeForOutput(plan.format, frame.depth());
  if (plan.to_standard_output) {
    std::vector<uint8_t> bytes;
    try {
      bytes = imageio::EncodeWorld(plan.format, frame, sample, options);
    } catch (const std::bad_alloc&) {
      // std::bad_alloc is a std::exception too, so without this handler the next one would report
      // it as an unwritable output instead of out of memory.
      throw;
    } catch (const std::exception& error) {
      throw RenderFailure(kExitOutputUnwritable,
                          std::string("cannot write standard output: ") + error.what());
    }
    WriteStandardOutput(bytes);
  } else {
    imageio::WriteWorld(imageio::PathFromUtf8(path), frame, sample, options);
  }
}

// A clip holds 8 bits for 8-bit frames and 16 for deeper ones.
imageio::SampleType ClipSampleOf(minihost::Depth depth) {
  return depth == minihost::Depth::k8 ? imageio::SampleType::kU8 : imageio::SampleType::kU16;
}

std::string WriteFiles(const RenderPlan& plan, int32_t frame_number, minihost::World& rendered,
                       const minihost::World& layer, ClipOutput* clip,
                       const std::function<bool()>& halted) {
  std::string written;
  if (plan.raw_output) {
    written = render_options::FormatFramePath(*plan.raw_output, frame_number);
    WriteRawWorld(imageio::PathFromUtf8(written), rendered);
  }
  if (!plan.output) return written;
  const PF_Rect rect = WantedRect(plan, layer);
  minihost::World copy;
  if (!Covers(rendered, rect)) copy = CopyRect(rendered, rect);
  // When no copy was needed this refers to the caller's world, and the background below changes it
  // in place.
  minihost::World& frame = copy.empty() ? rendered : copy;
  LayOverBackground(plan, frame, layer);
  if (clip) {
    const bool queued = clip->Deliver(
        frame_number, imageio::WorldToImage(frame, ClipSampleOf(frame.depth())), halted);
    // A frame the clip did not take gives an empty string even if its raw file was written, so
    // RenderOne does not count it.
    return queued ? clip->path() : std::string();
  }
  written = plan.to_standard_output ? "standard output"
                                    : render_options::FormatFramePath(*plan.output, frame_number);
  WriteImageOf(plan, written, frame, layer);
  return written;
}

}  // namespace

std::string WriteFrame(const RenderPlan& plan, int32_t frame, minihost::World& rendered,
                       const minihost::World& layer, ClipOutput* clip,
                       const std::function<bool()>& halted) {
  try {
    // RenderFailure and std::bad_alloc pass through unchanged to the frame loop, which has a
    // handler for each.
    return WriteFiles(plan, frame, rendered, layer, clip, halted);
  } catch (const imageio::ImageWriteError& error) {
    throw RenderFailure(kExitOutputUnwritable, error.what());
  }
}
