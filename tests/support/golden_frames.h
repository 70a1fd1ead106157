// Golden frames: reference renders kept in tests/golden as files a person can open, PNG for 8 and
// 16 bits and EXR for float, written and read through the renderer's own image I/O and compared
// to the bit. A 16-bit world (full value 32768) is stored scaled to PNG's 65535 and comes back
// exactly; the float EXR keeps its colour straight, so alpha 0 keeps its colour too. A frame is
// only ever written when it reads back equal to what was rendered.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "imageio/image_world.h"
#include "minihost/world.h"

namespace spumora_test {

inline std::filesystem::path GoldenFolder() {
  return std::filesystem::path(SPUMORA_SOURCE_DIR) / "tests" / "golden";
}

inline std::string GoldenExtension(minihost::Depth depth) {
  return depth == minihost::Depth::k32 ? ".exr" : ".png";
}

inline std::filesystem::path GoldenPath(const std::string& name, minihost::Depth depth) {
  return GoldenFolder() / (name + GoldenExtension(depth));
}

// Set by tests/golden/regenerate.sh: the golden tests then write what they render.
inline bool RegeneratingGoldens() { return std::getenv("SPUMORA_REGENERATE_GOLDENS") != nullptr; }

// The pixels without row padding, channels alpha first, in the world's own bytes.
inline std::vector<uint8_t> PixelBytesOf(const minihost::World& world) {
  const size_t row_bytes = size_t(world.width()) * minihost::BytesPerPixel(world.depth());
  std::vector<uint8_t> bytes(row_bytes * size_t(world.height()));
  for (int32_t y = 0; y < world.height(); ++y) {
    std::memcpy(&bytes[size_t(y) * row_bytes], world.row<uint8_t>(y), row_bytes);
  }
  return bytes;
}

inline bool SameShapeAndBits(const minihost::World& a, const minihost::World& b) {
  return a.depth() == b.depth() && a.width() == b.width() && a.height() == b.height() &&
         PixelBytesOf(a) == PixelBytesOf(b);
}

// The frame as a golden file of its depth holds it.
inline void WriteGoldenFile(const std::filesystem::path& path, const minihost::World& frame) {
  imageio::WriteOptions options;
  options.exr_straight_colour = true;
  const auto format = imageio::FormatOfPath(path);
  imageio::WriteWorld(path, frame, imageio::SampleTypeForOutput(*format, frame.depth()), options);
}

// Nothing when the file is missing or cannot be read.
inline std::optional<minihost::World> ReadGolden(const std::filesystem::path& path,
                                                 minihost::Depth depth) {
  if (!std::filesystem::exists(path)) return std::nullopt;
  try {
    return imageio::ReadWorld(path, depth);
  } catch (const imageio::ImageError&) {
    return std::nullopt;
  }
}

// Writes the golden and fails the test unless it reads back to the bit.
inline void WriteGolden(const std::filesystem::path& path, const minihost::World& frame) {
  WriteGoldenFile(path, frame);
  const std::optional<minihost::World> back = ReadGolden(path, frame.depth());
  EXPECT_TRUE(back && SameShapeAndBits(*back, frame))
      << path << " does not read back as the frame rendered; it is not a usable reference";
}

// An opaque 8-bit picture of where two frames of one shape differ: differing pixels red, the
// rest the wanted frame in dim grey for orientation.
inline minihost::World DifferenceImage(const minihost::World& got, const minihost::World& want) {
  const imageio::Image shown = imageio::WorldToImage(want, imageio::SampleType::kU8);
  minihost::World diff(minihost::Depth::k8, want.width(), want.height());
  const size_t pixel_bytes = minihost::BytesPerPixel(want.depth());
  for (int32_t y = 0; y < want.height(); ++y) {
    const uint8_t* g = got.row<uint8_t>(y);
    const uint8_t* w = want.row<uint8_t>(y);
    const uint8_t* rgba = shown.row<uint8_t>(y);
    PF_Pixel* out = diff.row<PF_Pixel>(y);
    for (int32_t x = 0; x < want.width(); ++x) {
      const size_t at = size_t(x) * pixel_bytes;
      if (std::memcmp(g + at, w + at, pixel_bytes) != 0) {
        out[x] = PF_Pixel{255, 255, 0, 0};
      } else {
        const auto grey = uint8_t((rgba[4 * x] + rgba[4 * x + 1] + rgba[4 * x + 2]) / 12);
        out[x] = PF_Pixel{255, grey, grey, grey};
      }
    }
  }
  diff.MarkPixelsChanged();
  return diff;
}

// How many pixels differ and where the first is.
inline std::string DescribeDifference(const minihost::World& got, const minihost::World& want) {
  const size_t pixel_bytes = minihost::BytesPerPixel(want.depth());
  int64_t count = 0;
  std::string first;
  for (int32_t y = 0; y < want.height(); ++y) {
    for (int32_t x = 0; x < want.width(); ++x) {
      const size_t at = size_t(x) * pixel_bytes;
      if (std::memcmp(got.row<uint8_t>(y) + at, want.row<uint8_t>(y) + at, pixel_bytes) == 0) {
        continue;
      }
      if (count++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  }
  return std::to_string(count) + " pixels differ, the first at " + first;
}

// For a frame that does not match: the frame rendered, the reference and a difference image,
// written into the test's output folder. Returns where they are.
inline std::string WriteFailureImages(const std::string& name, const minihost::World& got,
                                      const minihost::World& want) {
  const std::filesystem::path folder = std::filesystem::path(SPUMORA_TEST_OUTPUT_DIR) / "golden";
  const std::string extension = GoldenExtension(got.depth());
  WriteGoldenFile(folder / (name + ".got" + extension), got);
  WriteGoldenFile(folder / (name + ".want" + extension), want);
  WriteGoldenFile(folder / (name + ".diff.png"), DifferenceImage(got, want));
  return (folder / (name + ".{got,want}" + extension)).string() + " and " +
         (folder / (name + ".diff.png")).string();
}

}  // namespace spumora_test
