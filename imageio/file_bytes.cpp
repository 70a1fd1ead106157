/*
 * Reads front to back into a growing buffer without asking the size or seeking, so a pipe works
 * like a regular file.
 */
#include "imageio/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace imageio::detail {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::FILE* OpenForReading(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  // Cleared so that an open which fails without setting errno reports EIO, not an older error.
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(OpenForReading(path));
  if (!file) throw std::system_error(errno ? errno : EIO, std::generic_category());
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  size_t count;
  while ((count = std::fread(block, 1, sizeof block, file.get())) > 0)
    bytes.insert(bytes.end(), block, block + count);
  // fread gives 0 at the end and on failure alike.
  if (std::ferror(file.get())) throw std::runtime_error("the file could not be read");
  return bytes;
}

}  // namespace imageio::detail
