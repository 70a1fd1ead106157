// ClipReader and ClipWriter in the program: each call goes to the video module, loaded the first
// time a clip is opened from the program's own folder (or the installed module folder relative to
// it), never from the current folder or a path the user gives.
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imageio/clip/clip_io.h"
#include "imageio/clip/clip_module.h"
#include "minihost/module_library.h"

namespace imageio {
namespace {

namespace fs = std::filesystem;
using clip_detail::ClipModule;

// Beside the program (a build tree), then where the installed program's module folder is.
std::vector<fs::path> ClipModulePlaces() {
  const fs::path folder = fs::path(minihost::ExecutableDirectory());
  std::vector<fs::path> places = {folder / clip_detail::kClipModuleFileName};
#ifdef SPUMORA_MODULEDIR_FROM_BINDIR
  // The join is tidied as text alone, without asking the disk, so failure messages show a plain
  // path: a folder /opt/a/bin with "../lib/a" gives /opt/a/lib/a/spumora-clips.so.
  places.push_back((folder / SPUMORA_MODULEDIR_FROM_BINDIR / clip_detail::kClipModuleFileName)
                       .lexically_normal());
#endif
  return places;
}

// Either `module` is set and `failure` is empty, or `module` is null and `failure` holds a whole
// message ready to show.
struct LoadedModule {
  const ClipModule* module = nullptr;
  std::string failure;  // why there is none
};

// Ends in a comma and a space: each caller adds the clause saying what went wrong, then
// kReinstall.
std::string Needs() {
  return "video files need " + std::string(clip_detail::kClipModuleFileName) +
         ", the part of spumora-render that reads and writes them with FFmpeg's libraries, ";
}
constexpr const char* kReinstall = "reinstall spumora-render with it, or render images";

LoadedModule Load(const fs::path& path) {
  // Kept loaded to the end: FFmpeg's libraries may have threads and handlers of their own.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // With RTLD_NOW a library or symbol the module lacks shows up here as a null handle, not later
  // in the middle of a clip.
  if (!library) {
    // dlerror() clears its message as it returns it, so it is called once and kept; it may give
    // null.
    const char* why = dlerror();
    return {nullptr, Needs() + "and '" + path.string() + "' cannot be loaded (" +
                         (why ? why : "no reason given") + "); " + kReinstall};
  }
  using Entry = const ClipModule* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(library, clip_detail::kClipModuleEntryName));
  const ClipModule* module = entry ? entry() : nullptr;
  // The interface number is compared first: until it matches, the rest of the table may be laid
  // out differently, so `version` is not touched.
  if (!module || module->interface_version != clip_detail::kClipModuleInterface ||
      std::string(module->version) != SPUMORA_VERSION) {
    return {nullptr, Needs() + "and '" + path.string() +
                         "' is not the one built with this spumora-render (" SPUMORA_VERSION "); " +
                         kReinstall};
  }
  return {module, {}};
}

LoadedModule LoadFirstFound() {
  const std::vector<fs::path> places = ClipModulePlaces();
  std::string looked;
  for (const fs::path& place : places) {
    std::error_code error;
    // The first file that exists decides: if it fails to load, the next place is not tried and the
    // message names this file. With the error_code overload, a place that cannot be examined
    // counts as absent instead of throwing.
    if (fs::exists(place, error)) return Load(place);
    looked += (looked.empty() ? "'" : ", '") + place.string() + "'";
  }
  return {nullptr, Needs() + "which is not there (looked for: " + looked + "); " + kReinstall};
}

const LoadedModule& Loaded() {
  // Initialised once, even with several threads calling. A failure is kept too, so a module put in
  // place later is not noticed until the program restarts.
  static const LoadedModule loaded = LoadFirstFound();
  return loaded;
}

// `Error` lets reading and writing calls report the same failure text as their own exception type.
template <class Error>
const ClipModule& ModuleOrThrow() {
  const LoadedModule& loaded = Loaded();
  if (!loaded.module) throw Error(loaded.failure);
  return *loaded.module;
}

}  // namespace

// Asking is enough to load the module, and FFmpeg's libraries with it.
bool ClipsAvailable() { return Loaded().module != nullptr; }

// Empty when the module loaded.
std::string ClipsUnavailableText() { return Loaded().failure; }

struct ClipReader::State {
  // Destroying this runs code inside the module through the virtual destructor, which is why the
  // library must stay loaded.
  std::unique_ptr<clip_detail::ClipReading> reading;
};

ClipReader::ClipReader(const fs::path& path, int threads, int32_t max_size, bool keep_damaged,
                       int video_stream)
    : state_(std::make_unique<State>()) {
  state_->reading = ModuleOrThrow<ImageReadError>().open_reader(path, threads, max_size,
                                                                keep_damaged, video_stream);
}
// Defaulted here because State is a complete type only in this file.
ClipReader::~ClipReader() = default;
const ClipInfo& ClipReader::info() const { return state_->reading->info(); }
Image ClipReader::ReadFrame(int64_t index) { return state_->reading->ReadFrame(index); }
bool ClipReader::irregular_times_seen() const { return state_->reading->irregular_times_seen(); }
// The list belongs to the module's reader, so the reference lasts no longer than this ClipReader.
const std::vector<int64_t>& ClipReader::damaged_frames_shown() const {
  return state_->reading->damaged_frames_shown();
}

ClipEncoding ClipEncodingFor(const fs::path& path, const std::string& codec) {
  // Choosing an encoding already needs the module, so this can throw ImageWriteError before any
  // writer exists.
  return ModuleOrThrow<ImageWriteError>().encoding_for(path, codec);
}

struct ClipWriter::State {
  std::unique_ptr<clip_detail::ClipWriting> writing;
};

ClipWriter::ClipWriter(const fs::path& path, int32_t width, int32_t height,
                       const ClipWriteOptions& options)
    : state_(std::make_unique<State>()) {
  // If this throws, the constructor fails and no ClipWriter exists, so the calls below use
  // `writing` without a null check.
  state_->writing = ModuleOrThrow<ImageWriteError>().open_writer(path, width, height, options);
}
ClipWriter::~ClipWriter() = default;
void ClipWriter::Write(const Image& frame) { state_->writing->Write(frame); }
int64_t ClipWriter::frames_written() const { return state_->writing->frames_written(); }
const std::vector<std::string>& ClipWriter::stream_notes() const {
  return state_->writing->stream_notes();
}
fs::path ClipWriter::Finish(bool complete) { return state_->writing->Finish(complete); }

}  // namespace imageio
