/*
 * Builds the whole file in memory, header first and then row after row, and hands it to the atomic
 * writer in one piece.
 */
#include "renderer/raw_world_file.h"

#include <cstring>
#include <string>
#include <vector>

#include "imageio/atomic_write.h"
#include "imageio/image_io.h"
#include "imageio/utf8_path.h"

void WriteRawWorld(const std::filesystem::path& path, const minihost::World& world) {
  const PF_EffectWorld& pf = world.pf();
  const std::string header = "spumora-raw " + std::to_string(int(world.depth())) + " " +
                             std::to_string(pf.width) + " " + std::to_string(pf.height) + " " +
                             std::to_string(pf.origin_x) + " " + std::to_string(pf.origin_y) + "\n";
  // Counts only the pixels of a row, so any padding between the world's rows stays out of the
  // file.
  const size_t row_bytes = size_t(pf.width) * minihost::BytesPerPixel(world.depth());
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.reserve(bytes.size() + row_bytes * size_t(pf.height));
  for (int32_t y = 0; y < pf.height; ++y) {
    const uint8_t* row = world.row<uint8_t>(y);
    bytes.insert(bytes.end(), row, row + row_bytes);
  }
  // Whatever the writer throws is turned into the one error type callers expect, with the path in
  // front.
  try {
    imageio::detail::WriteFileAtomically(path, bytes);
  } catch (const std::exception& failure) {
    throw imageio::ImageWriteError("cannot write '" + imageio::Utf8Of(path) +
                                   "': " + failure.what());
  }
}
