// Putting a finished file on disk so that readers see the old file or the whole new one, never a
// part: the bytes go to a temporary name beside the target, which is then renamed over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace imageio::detail {

// `.name.tmp-<pid>-<n>` in the target's folder; n counts up within the process, so frames written
// on several threads never share a temporary.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target);

// Removes the temporaries of `target` left by processes that no longer run (a render killed by
// SIGKILL, which no handler sees). Those of running processes, and everything else, stay.
void RemoveStaleTemporaries(const std::filesystem::path& target);

// What a replacement keeps of the file it replaces: its mode, and its owner and group where the
// system lets the program give them.
#ifdef _WIN32
struct KeptAttributes {};
#else
struct KeptAttributes {
  bool replacing = false;
  struct stat status {};
};
#endif

// The rename needs only the folder to be writable, so it would replace a file the user may not
// write (and give it the user's owner and mode): such a target is refused (std::runtime_error),
// and is left as it is. Returns what its replacement is to keep.
KeptAttributes CheckTargetWritable(const std::filesystem::path& target);

// A replacement starts private to the user and gets the replaced file's mode once written, so the
// bytes of a private file are never readable by others meanwhile; a new file gets the usual mode.
// The temporary's name must be new: nobody can have put a link there for the write to follow.
// Throws std::system_error.
void CreateTemporary(const std::filesystem::path& temporary, const KeptAttributes& kept);

// Gives the written temporary what the replaced file had. Throws std::system_error.
void GiveAttributes(const std::filesystem::path& temporary, const KeptAttributes& kept);

// Writes and flushes all of `bytes` to `path`, creating or truncating it. Throws std::system_error
// whose message is the system's reason alone ("No space left on device").
void WriteWholeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Creates missing folders, writes a temporary and renames it over the target. On any failure
// the temporary is removed and the target is untouched. Refuses a target that exists and is not
// a regular file: renaming over a device or a folder would replace it rather than write to it.
// Messages give the reason alone; the caller names the target.
void WriteFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes);

}  // namespace imageio::detail
