/*
 * Reading and writing share one position, so a read straight after a write starts where the write
 * ended.
 */
#include "imageio/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace imageio::detail {

void MemoryStream::Write(const void* data, size_t size) {
  if (size == 0) return;
  const uint64_t end = position + size;
  if (end > bytes.size()) bytes.resize(size_t(end));
  std::memcpy(bytes.data() + position, data, size);
  position = end;
}

size_t MemoryStream::Read(void* data, size_t size) {
  // The position may lie past the end, where the subtraction below would wrap.
  if (position >= bytes.size()) return 0;
  const size_t count = std::min(size, size_t(bytes.size() - position));
  std::memcpy(data, bytes.data() + position, count);
  position += count;
  return count;
}

}  // namespace imageio::detail
