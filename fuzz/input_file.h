// The fuzz input as a file: the readers under test open paths, as spumora-render's -i does. One
// scratch folder a process (in memory where /dev/shm exists), removed when the process ends.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace spumora_fuzz {

// The process's scratch folder, made on the first call, named after `target` then.
inline const std::filesystem::path& ScratchFolder(const char* target) {
  namespace fs = std::filesystem;
  static const fs::path folder = [target] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path made =
        base / (std::string("spumora-") + target + "-" + std::to_string(::getpid()));
    fs::create_directories(made);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(ScratchFolder(nullptr), ignored);
    });
    return made;
  }();
  return folder;
}

// `bytes` written to `<scratch folder>/input<extension>`; a write that fails ends the process,
// naming `target` (the write is the harness's, not the code under test's).
inline std::filesystem::path WriteInputFile(const char* target, const uint8_t* bytes, size_t size,
                                            const std::string& extension) {
  const std::filesystem::path path = ScratchFolder(target) / ("input" + extension);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
  if (!file) {
    std::fprintf(stderr, "%s: cannot write %s\n", target, path.string().c_str());
    std::abort();
  }
  return path;
}

}  // namespace spumora_fuzz
