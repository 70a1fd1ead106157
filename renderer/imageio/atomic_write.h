// Putting a finished file on disk so that readers see the old file or the whole new one, never a
// part: the bytes go to a temporary name beside the target, which is then renamed over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace imageio::detail {

// `.name.tmp-<pid>-<n>` in the target's folder; n counts up within the process, so frames written
// on several threads never share a temporary.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target);

// Writes and flushes all of `bytes` to `path`, creating or truncating it. Throws std::system_error
// whose message is the system's reason alone ("No space left on device").
void WriteWholeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Creates missing folders, writes a temporary and renames it over the target. On any failure
// the temporary is removed and the target is untouched. Refuses a target that exists and is not
// a regular file: renaming over a device or a folder would replace it rather than write to it.
// Messages give the reason alone; the caller names the target.
void WriteFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes);

}  // namespace imageio::detail
