// libFuzzer target: bytes read as a video file the way spumora-render reads a clip given to -i,
// through the clip reader and FFmpeg's libraries (which are not instrumented: what is explored is
// our handling of what libavformat and libavcodec return). The first byte picks the file's
// extension and the frames asked for: the first three, then one that may lie past the seeking
// distance, then the second again, which steps back. A clip that cannot be read must be refused
// with ImageReadError, nothing else, and every frame read must have the size and depth the reader
// announced.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/input_file.h"
#include "imageio/clip/clip_io.h"

namespace {

namespace fs = std::filesystem;

// The renderer's --max-size, low enough that every frame it lets through is cheap.
constexpr int32_t kMaxSide = 512;

const char* const kExtensions[] = {".mp4", ".mkv", ".mov", ".avi", ".webm"};
constexpr unsigned kExtensionCount = sizeof kExtensions / sizeof kExtensions[0];

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "clip_fuzz: %s\n", what.c_str());
  std::abort();
}

void CheckInfo(const imageio::ClipInfo& info) {
  if (info.width <= 0 || info.height <= 0 || info.width > kMaxSide || info.height > kMaxSide) {
    Fail("a clip of " + std::to_string(info.width) + " x " + std::to_string(info.height) +
         " pixels was opened");
  }
  if (info.rate.num <= 0 || info.rate.den <= 0) {
    Fail("a clip was opened at " + std::to_string(info.rate.num) + "/" +
         std::to_string(info.rate.den) + " frames a second");
  }
  if (info.frame_count < 0) Fail("a clip of " + std::to_string(info.frame_count) + " frames");
}

void CheckFrame(const imageio::ClipInfo& info, const imageio::Image& frame, int64_t index) {
  if (frame.width != info.width || frame.height != info.height || frame.sample() != info.sample) {
    Fail("frame " + std::to_string(index) + " is " + std::to_string(frame.width) + " x " +
         std::to_string(frame.height) + " in a clip of " + std::to_string(info.width) + " x " +
         std::to_string(info.height));
  }
  if (frame.sample_count() != size_t(frame.width) * size_t(frame.height) * 4)
    Fail("frame " + std::to_string(index) + "'s samples do not match its size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const fs::path path = spumora_fuzz::WriteInputFile("clip_fuzz", bytes + 1, size - 1,
                                                     kExtensions[bytes[0] % kExtensionCount]);
  const int64_t far_frame = bytes[0] / kExtensionCount;  // 0 to 51, past kSeekAhead from 49
  try {
    imageio::ClipReader reader(path, 1, kMaxSide);
    const imageio::ClipInfo& info = reader.info();
    CheckInfo(info);
    // The renderer stops at a frame's failure, so the reader is not asked again after one.
    for (const int64_t index : {int64_t{0}, int64_t{1}, int64_t{2}, far_frame, int64_t{1}}) {
      if (index >= info.frame_count) continue;
      CheckFrame(info, reader.ReadFrame(index), index);
    }
  } catch (const imageio::ImageReadError&) {
  }
  return 0;
}
