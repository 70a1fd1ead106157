// libFuzzer target: bytes read as an image file the way spumora-render reads its --input, by the
// file's extension (the first byte picks .png, .exr or .tif, so each format's bytes also reach
// the other readers), then turned into a world at every depth and downsampled as the renderer
// does. Files that cannot be read must be refused with ImageReadError, nothing else.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/input_file.h"
#include "imageio/image_io.h"
#include "imageio/image_world.h"
#include "minihost/host.h"

namespace {

namespace fs = std::filesystem;

// The renderer's --max-size, low enough that every image it lets through fits the fuzzer's
// memory limit.
constexpr int32_t kMaxSide = 2048;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "image_fuzz: %s\n", what.c_str());
  std::abort();
}

void CheckImage(const imageio::Image& image) {
  if (image.width <= 0 || image.height <= 0 || image.width > kMaxSide || image.height > kMaxSide) {
    Fail("an image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
         " pixels was accepted");
  }
  if (image.sample_count() != size_t(image.width) * size_t(image.height) * 4) {
    Fail("the image's samples do not match its size");
  }
}

void UseAsLayer(const imageio::Image& image, uint8_t factor) {
  for (minihost::Depth depth : {minihost::Depth::k8, minihost::Depth::k16, minihost::Depth::k32}) {
    const minihost::World world = imageio::ImageToWorld(image, depth);
    if (world.width() != image.width || world.height() != image.height)
      Fail("the world lost pixels");
    minihost::Downsample(world, 1 + factor % 4, 1 + factor / 4 % 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  static const char* const kExtensions[] = {".png", ".exr", ".tif"};
  const fs::path path =
      spumora_fuzz::WriteInputFile("image_fuzz", bytes + 1, size - 1, kExtensions[bytes[0] % 3]);
  imageio::ReadOptions options;
  options.max_size = kMaxSide;
  try {
    const imageio::Image image = imageio::ReadImage(path, options);
    CheckImage(image);
    UseAsLayer(image, bytes[0] / 3);
  } catch (const imageio::ImageReadError&) {
  }
  return 0;
}
