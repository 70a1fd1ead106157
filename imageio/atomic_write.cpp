/*
 * Replaces a file so that its name leads to either the old contents or the complete new ones: the
 * bytes go to a temporary beside the target, are synced, and a rename puts them in place.
 * WriteFileAtomically runs the steps in order, with the target checks before anything is created.
 * KeptAttributes carries the old file's status from the check to the steps that create and finish
 * the temporary. RemoveStaleTemporaries stands apart from that path and recognises leftovers by
 * the name pattern that TemporaryPathFor builds.
 */
#include "imageio/atomic_write.h"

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
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "imageio/utf8_path.h"

namespace imageio::detail {
namespace fs = std::filesystem;
namespace {

std::string Quoted(const fs::path& path) { return "'" + Utf8Of(path) + "'"; }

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
  // A copy's destructor would delete the file while the other object still uses it.
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!committed_) {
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
  // A missing target passes, since its status says it does not exist; the error code is
  // deliberately not examined.
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    throw std::runtime_error("it exists and is not a regular file");
  }
}

}  // namespace

#ifdef _WIN32
KeptAttributes CheckTargetWritable(const fs::path& target) {
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  if (fs::is_regular_file(status) &&
      (status.permissions() & fs::perms::owner_write) == fs::perms::none) {
    throw std::runtime_error("it is read-only; it is left as it is");
  }
  return {};
}

void CreateTemporary(const fs::path&, const KeptAttributes&) {}
void GiveAttributes(const fs::path&, const KeptAttributes&) {}
#else
namespace {

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
  return text;
}

}  // namespace

KeptAttributes CheckTargetWritable(const fs::path& target) {
  KeptAttributes kept;
  // With no status to read, replacing keeps its default and the file is created as a new one.
  if (stat(target.c_str(), &kept.status) != 0) return kept;
  kept.replacing = true;
  // A rename needs write permission on the folder, not on the file, so without this check a
  // write-protected target would be replaced. AT_EACCESS tests the effective user, as opening the
  // file would.
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
    throw std::runtime_error("this user may not write it (mode " + ModeText(kept.status.st_mode) +
                             ", owner " + std::to_string(kept.status.st_uid) +
                             "); it is left as it is");
  }
  return kept;
}

void CreateTemporary(const fs::path& temporary, const KeptAttributes& kept) {
  // O_EXCL fails on a name already taken instead of reusing it. A replacement starts at 0600, so
  // others cannot read it before GiveAttributes sets the final mode; a new file gets 0666 less the
  // umask.
  const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        kept.replacing ? 0600 : 0666);
  if (file < 0) throw std::system_error(errno, std::generic_category());
  close(file);
}

// The owner can be kept only where the system allows it (root, or a group the user is in); the
// mode always. The mode comes last, since changing the owner clears set-id bits.
void GiveAttributes(const fs::path& temporary, const KeptAttributes& kept) {
  if (!kept.replacing) return;
  if (chown(temporary.c_str(), kept.status.st_uid, kept.status.st_gid) != 0) {
    // An owner of -1 leaves the owner alone, so the group may still be kept when the full change
    // is refused.
    [[maybe_unused]] const int ignored = chown(temporary.c_str(), uid_t(-1), kept.status.st_gid);
  }
  if (chmod(temporary.c_str(), kept.status.st_mode & 07777) != 0)
    throw std::system_error(errno, std::generic_category());
}
#endif

namespace {

void CreateFolderOf(const fs::path& target) {
  const fs::path folder = target.parent_path();
  // A bare name such as "out.png" has no parent part and needs no folder.
  if (folder.empty()) return;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    throw std::runtime_error("cannot create the folder " + Quoted(folder) + ": " + error.message());
}

}  // namespace

// For "out.png" in process 4242 the first name is ".out.png.tmp-4242-0". The counter separates
// threads and repeated writes, and staying in the target's folder keeps the rename within one
// directory.
fs::path TemporaryPathFor(const fs::path& target) {
  static std::atomic<unsigned long long> counter{0};
  fs::path name = ".";
  name += target.filename();
  name += ".tmp-" + std::to_string(ProcessId()) + "-" + std::to_string(counter.fetch_add(1));
  return target.parent_path() / name;
}

void RemoveStaleTemporaries(const fs::path& target) {
#ifndef _WIN32
  const std::string prefix = "." + Utf8Of(target.filename()) + ".tmp-";
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = Utf8Of(entry->path().filename());
    if (name.rfind(prefix, 0) != 0) continue;
    // ".NAME.tmp-PID-N": left by process PID, which no longer runs.
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    // "4242-0" passes and yields 4242; "-1" or "42x-0" is skipped.
    if (dash == 0 || dash == std::string::npos ||
        rest.find_first_not_of("0123456789-") != std::string::npos)
      continue;
    const long pid = std::stol(rest.substr(0, dash));
    // Signal 0 only tests for existence. ESRCH alone proves the process gone, since EPERM means it
    // runs under another user. This process's own files may still be in use by another thread.
    if (pid <= 0 || pid == ProcessId() || kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    if (entry->is_regular_file(ignored)) fs::remove(entry->path(), ignored);
  }
#else
  (void)target;
#endif
}

void WriteWholeFile(const fs::path& path, std::span<const uint8_t> bytes) {
  errno = 0;
  std::FILE* file = OpenForWriting(path);
  if (!file) throw std::system_error(LastError(), std::generic_category());
  int error = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    error = LastError();
  if (!error && std::fflush(file) != 0) error = LastError();
  // Devices and pipes cannot be synced and need not be.
  if (!error && SyncToDisk(file) != 0 && errno != EINVAL) error = LastError();
  // The file is closed even after a failure, and the first error is the one reported.
  if (std::fclose(file) != 0 && !error) error = LastError();
  if (error) throw std::system_error(error, std::generic_category());
}

void WriteFileAtomically(const fs::path& target, std::span<const uint8_t> bytes) {
  CheckTargetIsFile(target);
  const KeptAttributes kept = CheckTargetWritable(target);
  CreateFolderOf(target);
  const fs::path temporary_path = TemporaryPathFor(target);
  CreateTemporary(temporary_path, kept);
  // Guarded only once created, so a failed O_EXCL never deletes someone else's file.
  TemporaryFile temporary(temporary_path);
  WriteWholeFile(temporary.path(), bytes);
  // Done after writing, since a new owner or mode could stop this process reopening the file, and
  // before the rename, so the target never appears with the interim mode.
  GiveAttributes(temporary.path(), kept);
  std::error_code error;
  fs::rename(temporary.path(), target, error);
  if (error) throw std::system_error(error);
  temporary.Committed();
}

}  // namespace imageio::detail
