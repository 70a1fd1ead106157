// A growable in-memory file with a position, for encoders whose libraries seek while writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imageio::detail {

struct MemoryStream {
  std::vector<uint8_t> bytes;
  uint64_t position = 0;

  // Writes at the position, growing the file (with zeros past its end) as needed.
  void Write(const void* data, size_t size);
  // Reads what is there, up to `size` bytes; returns the count read.
  size_t Read(void* data, size_t size);
};

}  // namespace imageio::detail
