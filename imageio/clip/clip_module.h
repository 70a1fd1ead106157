// The video module: the clip reader and writer built on FFmpeg's libraries as a shared module of
// their own (spumora-clips.so), which a program loads the first time it opens a clip. A program
// that never opens one (a render of images, --help) never maps FFmpeg's libraries and the
// hundred-odd libraries they bring, which is most of an image render's start. ClipReader and
// ClipWriter (clip_io.h) hand each call on to what the module gives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imageio/clip/clip_io.h"

namespace imageio::clip_detail {

// The file's name, beside the program in a build tree, else in the installed module folder.
inline constexpr const char* kClipModuleFileName = "spumora-clips.so";
// The function the module exports, returning its ClipModule.
inline constexpr const char* kClipModuleEntryName = "SpumoraClipModule";
// Raised whenever ClipModule or the records it carries change, so that a module of another build
// is refused in words rather than called.
inline constexpr int kClipModuleInterface = 1;

class ClipReading {
 public:
  virtual ~ClipReading() = default;
  virtual const ClipInfo& info() const = 0;
  virtual Image ReadFrame(int64_t index) = 0;
  virtual bool irregular_times_seen() const = 0;
  virtual const std::vector<int64_t>& damaged_frames_shown() const = 0;
};

class ClipWriting {
 public:
  virtual ~ClipWriting() = default;
  virtual void Write(const Image& frame) = 0;
  virtual int64_t frames_written() const = 0;
  virtual const std::vector<std::string>& stream_notes() const = 0;
  virtual std::filesystem::path Finish(bool complete) = 0;
};

// Each call has the meaning and the exceptions of the ClipReader or ClipWriter call it serves.
struct ClipModule {
  int interface_version = 0;
  const char* version = "";  // the project's version the module was built at
  std::unique_ptr<ClipReading> (*open_reader)(const std::filesystem::path& path, int threads,
                                              int32_t max_size, bool keep_damaged,
                                              int video_stream) = nullptr;
  std::unique_ptr<ClipWriting> (*open_writer)(const std::filesystem::path& path, int32_t width,
                                              int32_t height,
                                              const ClipWriteOptions& options) = nullptr;
  ClipEncoding (*encoding_for)(const std::filesystem::path& path,
                               const std::string& codec) = nullptr;
};

// The module's own parts (clip_reader.cpp, clip_writer.cpp).
std::unique_ptr<ClipReading> OpenFfmpegReader(const std::filesystem::path& path, int threads,
                                              int32_t max_size, bool keep_damaged,
                                              int video_stream);
std::unique_ptr<ClipWriting> OpenFfmpegWriter(const std::filesystem::path& path, int32_t width,
                                              int32_t height, const ClipWriteOptions& options);
ClipEncoding FfmpegEncodingFor(const std::filesystem::path& path, const std::string& codec);

}  // namespace imageio::clip_detail

extern "C" const imageio::clip_detail::ClipModule* SpumoraClipModule();
