/*
 * Carries out a finished plan: it opens the layer, settles how many frames render at once, makes
 * the effect instances, opens the output clip if there is one and runs the frame loop. The layer
 * comes first because depth, metadata and frame size are taken from it. FitFramesInMemory may
 * lower plan.threads, and the steps after it size themselves by that number. If the loop fails, an
 * output clip is finished with the frames it has, and the failure goes on with its own exit status
 * and a longer message.
 */
#include "renderer/render_command.h"
#include "imageio/terminal.h"

#include "imageio/image_io.h"
#include "imageio/utf8_path.h"
#include "renderer/catch_up_estimate.h"
#include "renderer/clip_frames.h"
#include "renderer/clip_output.h"
#include "renderer/exit_status.h"
#include "renderer/frame_loop.h"
#include "renderer/interrupt.h"
#include "renderer/layer_source.h"
#include "renderer/memory_budget.h"

#include <algorithm>
#include <iostream>

namespace {

// Fewer frames at once than threads when that many would not fit, said in one line. A single
// frame above the limit still renders, alone, and the line says so: the estimate is rough, and
// an allocation that fails ends the render cleanly.
void FitFramesInMemory(RenderPlan& plan, const LayerSource& layers) {
  const std::optional<uint64_t> system = AvailableMemory();
  // The smaller of --max-memory and the system's free memory counts. With 8G allowed and 6G free
  // the system's 6G is used; when the system's figure is unknown, the option alone decides. With
  // neither, the thread count stays as planned.
  const bool limit_binds = plan.max_memory && (!system || *plan.max_memory <= *system);
  const std::optional<uint64_t> available = limit_binds ? plan.max_memory : system;
  if (!available) return;
  const FrameMemory memory = EstimateFrameMemory(plan, layers);
  // A clip's decoder allocates pictures of the size its header gives, above any limit: one the
  // system cannot hold is refused before they are (a damaged header, most often).
  if (plan.clip && system && memory.per_frame + memory.shared > *system) {
    throw RenderFailure(kExitInputUnreadable,
                        "the clip '" + plan.input_text + "' says its frames are " +
                            std::to_string(plan.clip->width) + "x" +
                            std::to_string(plan.clip->height) +
                            " pixels, and a frame of this render needs about " +
                            MemoryText(memory.per_frame + memory.shared) + ", more than the " +
                            MemoryText(*system) +
                            " available; nothing was rendered (a header that gives a size the "
                            "file cannot hold is damaged)");
  }
  // One frame alone needs its own memory and the shared part together. With 3G per frame, 2G
  // shared and 4G available, even a single frame is over, so the threads drop to one.
  if (memory.per_frame + memory.shared > *available) {
    std::cerr << "spumora-render: a frame needs about "
              << MemoryText(memory.per_frame + memory.shared) << ", more than the "
              << MemoryText(*available)
              << (limit_binds ? " --max-memory allows; the frames render one at a time, above "
                                "that limit\n"
                              : " available; the frames render one at a time, and may not fit\n");
    plan.threads = 1;
    return;
  }
  if (plan.threads <= 1) return;
  const int fit = FramesThatFit(memory, *available, plan.threads);
  if (fit >= plan.threads) return;
  std::cerr << "spumora-render: " << fit << (fit == 1 ? " frame" : " frames")
            << " at once instead of " << plan.threads << ": a frame needs about "
            << MemoryText(memory.per_frame)
            << (memory.shared ? " besides " + MemoryText(memory.shared) + " shared" : "")
            << ", and " << MemoryText(*available) << " is available\n";
  plan.threads = fit;
}

imageio::ClipWriteOptions ClipOptionsOf(const RenderPlan& plan, minihost::Depth depth) {
  imageio::ClipWriteOptions options;
  options.codec = plan.clip_encoding.codec;
  options.quality = plan.video_quality;
  // Each of the encoder's threads holds a frame: as many as frames render at once.
  options.threads = ClipFrames::DecoderThreadsFor(plan.threads);
  // Frames a second are the time scale divided by the step: 30000 and 1001 give about 29.97.
  options.rate = {int32_t(plan.rate.time_scale), plan.rate.frame_step};
  // Frames deeper than 8 bits all go to the encoder as 16-bit samples.
  options.sample =
      depth == minihost::Depth::k8 ? imageio::SampleType::kU8 : imageio::SampleType::kU16;
  if (plan.clip) {
    options.tags = plan.clip->tags;
    // A clip input has no frame number field, so its path is the same for every frame and 0 serves
    // as well as another number.
    options.audio_from = imageio::PathFromUtf8(InputPathOfFrame(plan, 0));
    options.video_stream = plan.video_stream;
    // The sound starts at the input frame that the earliest rendered frame reads: frames 10 to 20
    // with an offset of 5 start it at clip frame 15. The minimum is searched for, so the list need
    // not be sorted.
    options.audio_first_frame =
        int64_t(*std::min_element(plan.frames.begin(), plan.frames.end())) + plan.input_offset;
  }
  return options;
}

// One line when the clip cannot keep the frames' alpha: what is laid under the bubbles instead,
// and how to keep it.
void ReportAlphaNotKept(const RenderPlan& plan) {
  const imageio::ClipEncoding& encoding = plan.clip_encoding;
  using Kind = render_options::BackgroundChoice::Kind;
  if (encoding.keeps_alpha) return;
  // Silent when the user chose a background other than transparent, since no alpha is then
  // expected. background_for_no_alpha is set by PlanRender when no --background was given.
  if (!plan.background_for_no_alpha && plan.background.kind != Kind::kTransparent) return;
  const std::string why =
      encoding.alpha_lost_why.empty() ? "" : " (" + encoding.alpha_lost_why + ")";
  const std::string keep = encoding.alpha_codecs.empty() ? "a .mov, .mkv or .webm output"
                                                         : "--codec " + encoding.alpha_codecs;
  std::cerr << "spumora-render: " << encoding.description << " holds no alpha" << why
            << (plan.background_for_no_alpha
                    ? ", so the bubbles are laid over the layer (--background input); give "
                      "--background to choose what they are laid over, or " +
                          keep + " to keep the transparency\n"
                    : ", so --background transparent leaves black where no bubble is; give " +
                          keep + " to keep the transparency\n");
}

std::unique_ptr<ClipOutput> OpenClipOutput(const RenderPlan& plan, const LayerSource& layers) {
  if (!plan.output_clip) return nullptr;
  // PlanClipOutput has refused a frame number field, so any frame number gives the same path.
  const std::string path = render_options::FormatFramePath(*plan.output, 0);
  ReportAlphaNotKept(plan);
  // Right and bottom are exclusive, so a region from 100 to 740 is 640 pixels wide.
  const int32_t width = plan.region ? plan.region->right - plan.region->left : layers.width();
  const int32_t height = plan.region ? plan.region->bottom - plan.region->top : layers.height();
  try {
    auto clip =
        std::make_unique<ClipOutput>(path, width, height, plan.frames, size_t(plan.threads) + 1,
                                     ClipOptionsOf(plan, layers.depth()));
    for (const std::string& note : clip->stream_notes())
      std::cerr << "spumora-render: '" << path << "': " << note << '\n';
    return clip;
  } catch (const imageio::ImageWriteError& error) {
    throw RenderFailure(kExitOutputUnwritable, error.what());
  }
}

// The frames written so far become a playable clip, and the failure says how many it holds.
// A clip that would hold no frame is not left at all.
RenderFailure WithClipFinished(ClipOutput& clip, const RenderFailure& failure) {
  // Returns the failure to throw rather than throwing it, and keeps the status of the one that
  // stopped the render.
  if (clip.frames_written() == 0) {
    return RenderFailure(failure.status, std::string(failure.what()) +
                                             "; no frame was written, so nothing was kept ('" +
                                             clip.path() + "' is as it was before the render)");
  }
  try {
    // Passing false marks the clip as incomplete. It may then end up under another name than the
    // one asked for, so the message uses the returned place.
    const std::string place = clip.Finish(false);
    const int64_t held = clip.frames_written();
    std::string text = std::string(failure.what()) + "; the clip '" + place + "' holds the " +
                       std::to_string(held) + (held == 1 ? " frame" : " frames") +
                       " written before it stopped, and plays";
    if (place != clip.path())
      text += " ('" + clip.path() + "' is left as it was, since the new clip is not complete)";
    return RenderFailure(failure.status, text);
  } catch (const imageio::ImageWriteError& error) {
    // A write that failed (a full disk) fails the trailer too: its reason is said once.
    std::string reason = error.what();
    const std::string named = "cannot write '" + clip.path() + "': ";
    // Only a prefix is cut, as rfind from position 0 matches nowhere else. "cannot write 'a.mov':
    // disk full" becomes "disk full", which is then left out if the first failure already says it.
    if (reason.rfind(named, 0) == 0) reason = reason.substr(named.size());
    const std::string text = failure.what();
    const bool said = text.find(reason) != std::string::npos;
    return RenderFailure(failure.status, text + "; the clip cannot be finished" +
                                             (said ? "" : " (" + reason + ")") +
                                             ", so nothing was kept ('" + clip.path() +
                                             "' is as it was before the render)");
  } catch (const std::bad_alloc&) {
    return RenderFailure(failure.status, std::string(failure.what()) +
                                             "; the clip cannot be finished: out of memory");
  }
}

}  // namespace

// Takes the plan by value because the steps below change its depth, metadata and thread count.
void RunRender(minihost::Host& host, RenderPlan plan) {
  // Uses the cores, not plan.threads: a single-frame render has one render thread, but its codecs
  // may still use every core.
  imageio::SetCodecThreads(plan.cores);
  const LayerSource layers(plan);
  // Replaces the depth PlanSettings put there, so the effect renders at the depth of the layer it
  // is given.
  plan.settings.depth = layers.depth();
  plan.metadata = layers.metadata();
  if (plan.output && !plan.output_clip) layers.ReportNotCarried(plan.format);
  // The plan was made without knowing the frame's size, so this is the first point where the
  // region can be checked against it.
  CheckRegionInFrame(plan, layers.width(), layers.height());
  FitFramesInMemory(plan, layers);
  layers.FitTo(plan.threads);
  EffectDrivers instances = InstancesFor(host, plan, plan.threads);
  // Runs before OpenClipOutput, so if it throws, no output clip has been opened.
  ConfirmLongCatchUp(host, plan);
  InstallInterruptHandler();
  render_options::ProgressDisplay progress(
      render_options::ChooseProgressMode(plan.quiet, imageio::IsTerminal(stderr)),
      int(plan.frames.size()));
  const std::unique_ptr<ClipOutput> clip = OpenClipOutput(plan, layers);
  // Damaged frames are reported whether the loop ends well or with a RenderFailure. Other
  // exceptions pass through without that report and without Finish being called on the clip.
  try {
    RenderFrames(instances, layers, plan, progress, clip.get());
  } catch (const RenderFailure& failure) {
    layers.ReportDamagedFrames();
    if (clip) throw WithClipFinished(*clip, failure);
    throw;
  }
  layers.ReportDamagedFrames();
  if (!clip) return;
  try {
    clip->Finish(true);
  } catch (const imageio::ImageWriteError& error) {
    throw RenderFailure(kExitOutputUnwritable, error.what());
  }
}
