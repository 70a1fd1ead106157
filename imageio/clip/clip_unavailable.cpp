// The Windows build: no FFmpeg libraries, so every clip is refused in the same sentence.
#include "imageio/clip/clip_io.h"

namespace imageio {

// Stands in for the clip interface where no video library is linked. ClipsAvailable lets a caller
// find out without an exception. Otherwise the reader's constructor and ReadFrame throw
// ImageReadError, while the writer's constructor, Write, Finish and ClipEncodingFor throw
// ImageWriteError. The remaining accessors return empty values.
bool ClipsAvailable() { return false; }

std::string ClipsUnavailableText() {
  return "video files need the Linux build of spumora-render, which links FFmpeg's libraries; "
         "here, turn the clip into images numbered from 0 first (ffmpeg -i clip.mov "
         "-start_number 0 frame_%04d.png) and render the sequence at the clip's rate, one frame "
         "for each image (--input frame_####.png --fps 30000/1001 -f 0-99 for 100 images at "
         "29.97)";
}

// Defined empty because there is no decoder to keep, and placed before the destructor so that the
// type is complete there.
struct ClipReader::State {};
ClipReader::ClipReader(const std::filesystem::path&, int, int32_t, bool, int) {
  throw ImageReadError(ClipsUnavailableText());
}
ClipReader::~ClipReader() = default;
const ClipInfo& ClipReader::info() const {
  // The accessor returns a reference, so the empty value has to outlive the call, which a static
  // local does.
  static const ClipInfo none;
  return none;
}
Image ClipReader::ReadFrame(int64_t) { throw ImageReadError(ClipsUnavailableText()); }
bool ClipReader::irregular_times_seen() const { return false; }
const std::vector<int64_t>& ClipReader::damaged_frames_shown() const {
  static const std::vector<int64_t> none;
  return none;
}

ClipEncoding ClipEncodingFor(const std::filesystem::path&, const std::string&) {
  throw ImageWriteError(ClipsUnavailableText());
}

struct ClipWriter::State {};
// Throwing here means that this constructor never yields a writer to call Write or Finish on.
ClipWriter::ClipWriter(const std::filesystem::path&, int32_t, int32_t, const ClipWriteOptions&) {
  throw ImageWriteError(ClipsUnavailableText());
}
ClipWriter::~ClipWriter() = default;
void ClipWriter::Write(const Image&) { throw ImageWriteError(ClipsUnavailableText()); }
int64_t ClipWriter::frames_written() const { return 0; }
const std::vector<std::string>& ClipWriter::stream_notes() const {
  static const std::vector<std::string> none;
  return none;
}
std::filesystem::path ClipWriter::Finish(bool) { throw ImageWriteError(ClipsUnavailableText()); }

}  // namespace imageio
