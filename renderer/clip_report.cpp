/*
 * Opens a clip just far enough to describe it and prints what a render would make of it, one
 * labelled line after another. Failures leave as RenderFailure, with an exit status that tells a
 * wrong command from an unreadable file.
 */
#include "renderer/clip_report.h"

#include "imageio/clip/clip_io.h"
#include "imageio/utf8_path.h"
#include "renderer/exit_status.h"

namespace {

// Every sample type other than kU8 is described as 16-bit.
const char* SampleText(imageio::SampleType sample) {
  return sample == imageio::SampleType::kU8 ? "8 bits a channel (8-bit render)"
                                            : "16 bits a channel (16-bit render)";
}

}  // namespace

void PrintClipStreams(const std::string& input, int video_stream, std::ostream& out) {
  if (input.empty()) throw RenderFailure(kExitUsage, "--list-streams needs an --input video file");
  if (!imageio::ClipsAvailable()) throw RenderFailure(kExitUsage, imageio::ClipsUnavailableText());
  try {
    // The reader is opened before the first line is printed, so a clip that cannot be opened
    // leaves no partial report. One decoder thread is enough, as no frame is asked for here.
    const imageio::ClipReader reader(imageio::PathFromUtf8(input), 1, imageio::kDefaultMaxImageSize,
                                     false, video_stream);
    const imageio::ClipInfo& info = reader.info();
    out << "clip            " << input << '\n';
    for (const std::string& stream : info.streams) out << "  " << stream << '\n';
    out << "frames          " << info.width << "x" << info.height << ", " << info.codec << " "
        << info.pixel_format << ", " << SampleText(info.sample)
        << (info.alpha ? ", with alpha" : ", opaque") << '\n';
    out << "rate            " << info.rate.num << "/" << info.rate.den << " frames a second"
        << (info.variable_rate ? " (variable: each frame's picture is the one shown then)" : "")
        << '\n';
    // A count of 0 or less means the length is not known. Frames are numbered from 0, so 250
    // frames print as 0-249.
    if (info.frame_count > 0)
      out << "frame count     " << info.frame_count << " (frames 0-" << info.frame_count - 1
          << ")\n";
    else
      out << "frame count     unknown (the file says none; give --frames)\n";
    if (info.rotation != 0)
      out << "rotation        " << info.rotation << " degrees anticlockwise, not applied\n";
    if (!info.interlaced.empty())
      out << "interlaced      " << info.interlaced << ", rendered as whole frames\n";
    if (!info.tags.timecode.empty()) out << "timecode        " << info.tags.timecode << '\n';
    out << "audio streams   " << info.audio_streams
        << " (copied to a video output, converted where it cannot hold them; the render names "
           "any stream it does not carry)\n";
  } catch (const imageio::ImageReadError& error) {
    throw RenderFailure(kExitInputUnreadable, error.what());
  }
}
