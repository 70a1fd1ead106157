/*
 * WriteFileAtomically checks the target, makes its folder, fills a temporary file and renames it
 * into place, in that order, so the target is touched only by the last step. Each step reports
 * failure by throwing, and the TemporaryFile guard then removes what was written.
 */
#include "renderer/imageio/atomic_write.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace imageio::detail {
namespace fs = std::filesystem;
namespace {

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A failed stdio call that left errno unset still failed.
int LastError() { return errno ? errno : EIO; }

long ProcessId() {
#ifdef _WIN32
  return long(_getpid());
#else
  return long(getpid());
#endif
}

std::FILE* OpenForWriting(const fs::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"wb");
#else
  return std::fopen(path.c_str(), "wb");
#endif
}

// The data must be on the disk before the rename makes it the target, or a power cut could
// leave a renamed but empty file.
int SyncToDisk(std::FILE* file) {
#ifdef _WIN32
  return _commit(_fileno(file));
#else
  return fsync(fileno(file));
#endif
}

// Removes the temporary unless the rename took it over.
class TemporaryFile {
 public:
  explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
  // A copy would remove the same file a second time, perhaps while the first still needs it.
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!committed_) {
      // The overload with an error code does not throw for a failed removal; an exception leaving
      // a destructor would end the program.
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }
  const fs::path& path() const { return path_; }
  void Committed() { committed_ = true; }

 private:
  fs::path path_;
  bool committed_ = false;
};

void CheckTargetIsFile(const fs::path& target) {
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  // A target that does not exist yet passes, and a link is judged by the file it leads to.
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    throw std::runtime_error("it exists and is not a regular file");
  }
}

void CreateFolderOf(const fs::path& target) {
  const fs::path folder = target.parent_path();
  // A bare file name such as "a.png" has no parent path, and there is no folder to create.
  if (folder.empty()) return;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    throw std::runtime_error("cannot create the folder " + Quoted(folder) + ": " + error.message());
}

}  // namespace

fs::path TemporaryPathFor(const fs::path& target) {
  static std::atomic<unsigned long long> counter{0};
  // For out/a.png in process 42 the first name is out/.a.png.tmp-42-0. Staying in the same folder
  // keeps the rename within one file system.
  const std::string name = "." + target.filename().string() + ".tmp-" +
                           std::to_string(ProcessId()) + "-" + std::to_string(counter.fetch_add(1));
  return target.parent_path() / name;
}

void WriteWholeFile(const fs::path& path, std::span<const uint8_t> bytes) {
  errno = 0;
  std::FILE* file = OpenForWriting(path);
  if (!file) throw std::system_error(LastError(), std::generic_category());
  // Holds the first failure: later steps are skipped once it is set, but the file is closed in
  // every case. A failed close counts as well, since it can be the first sign of lost data.
  int error = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    error = LastError();
  if (!error && std::fflush(file) != 0) error = LastError();
  // Devices and pipes cannot be synced and need not be.
  if (!error && SyncToDisk(file) != 0 && errno != EINVAL) error = LastError();
  if (std::fclose(file) != 0 && !error) error = LastError();
  if (error) throw std::system_error(error, std::generic_category());
}

void WriteFileAtomically(const fs::path& target, std::span<const uint8_t> bytes) {
  CheckTargetIsFile(target);
  CreateFolderOf(target);
  // The guard exists before the file does, so a write that fails halfway is cleaned up too.
  TemporaryFile temporary(TemporaryPathFor(target));
  WriteWholeFile(temporary.path(), bytes);
  std::error_code error;
  fs::rename(temporary.path(), target, error);
  if (error) throw std::system_error(error);
  temporary.Committed();
}

}  // namespace imageio::detail
