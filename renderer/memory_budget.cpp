#include "renderer/memory_budget.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "imageio/image_world.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace {

// The effect's own state, the codecs' fixed buffers and what the allocator keeps aside.
constexpr uint64_t kFixedPerFrame = 16u << 20;
// The pictures a decoder keeps for later ones to refer to.
constexpr uint64_t kReferencePictures = 4;

// What a video encoder keeps of its own, a pixel of the frame: measured peaks of the ffmpeg
// command line encoding 1920x1080 less its peak without the encoder, rounded up (FFV1's context
// states and VP9's two encoders, picture and alpha, are the large ones).
uint64_t EncoderBytesPerPixel(const std::string& codec) {
  const std::pair<const char*, uint64_t> kEncoders[] = {
      {"ffv1", 160}, {"vp9", 270}, {"prores4444", 60}, {"prores", 60}, {"h264", 30}, {"png", 20}};
  for (const auto& [name, bytes] : kEncoders) {
    if (codec == name) return bytes;
  }
  return 270;  // the largest of those measured
}
// Estimates and the system's figure are both rough; a tenth is kept free.
constexpr double kUsableShare = 0.9;

uint64_t BytesPerSample(imageio::SampleType sample) {
  return sample == imageio::SampleType::kU8 ? 1 : sample == imageio::SampleType::kU16 ? 2 : 4;
}

// The sampler's summed-area table: 16 bytes a pixel for the integer depths, 32 for float.
uint64_t AreaTableBytesPerPixel(minihost::Depth depth) {
  return depth == minihost::Depth::k32 ? 32 : 16;
}

// Bytes a rendered pixel costs on its way to the file: the converted samples a whole-image
// encoder holds, and the file itself in memory before it is written.
uint64_t EncoderBytesPerPixel(const RenderPlan& plan, minihost::Depth depth) {
  const uint64_t file_samples =
      4 * BytesPerSample(imageio::SampleTypeForOutput(plan.format, depth));
  switch (plan.format) {
    case imageio::ImageFormat::kExr: {
      const uint64_t stored = 4 * (plan.exr_half ? 2 : 4);
      return 2 * stored;
    }
    case imageio::ImageFormat::kPng:
      // The default deflates in bands as the rows come; fast and small hold the filtered image.
      return plan.png_compression == imageio::PngCompression::kDefault ? file_samples
                                                                       : 2 * file_samples;
    case imageio::ImageFormat::kTiff:
      break;
  }
  return file_samples;
}

#ifndef _WIN32
std::optional<uint64_t> NumberIn(const std::string& path) {
  std::ifstream file(path);
  uint64_t value = 0;
  if (file >> value) return value;
  return std::nullopt;
}

std::optional<uint64_t> MemAvailable() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (line.rfind("MemAvailable:", 0) == 0) {
      std::istringstream fields(line.substr(13));
      uint64_t kilobytes = 0;
      if (fields >> kilobytes) return kilobytes * 1024;
    }
  }
  return std::nullopt;
}

// cgroup v2: the limit of the process's group (a Slurm job's, a container's) less its use.
std::optional<uint64_t> CgroupRoom() {
  std::ifstream cgroup("/proc/self/cgroup");
  std::string line;
  while (std::getline(cgroup, line)) {
    if (line.rfind("0::", 0) != 0) continue;
    const std::string folder = "/sys/fs/cgroup" + line.substr(3);
    const std::optional<uint64_t> limit = NumberIn(folder + "/memory.max");
    const std::optional<uint64_t> used = NumberIn(folder + "/memory.current");
    if (!limit || !used) return std::nullopt;  // "max": no limit
    return *limit > *used ? *limit - *used : 0;
  }
  return std::nullopt;
}

// An address-space limit (ulimit -v) less the address space already taken.
std::optional<uint64_t> AddressSpaceRoom() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) {
      std::istringstream fields(line.substr(7));
      uint64_t kilobytes = 0;
      if (!(fields >> kilobytes)) break;
      const uint64_t used = kilobytes * 1024;
      return uint64_t(limit.rlim_cur) > used ? uint64_t(limit.rlim_cur) - used : 0;
    }
  }
  return std::nullopt;
}
#endif

}  // namespace

FrameMemory EstimateFrameMemory(const RenderPlan& plan, const LayerSource& layers) {
  const minihost::Depth depth = plan.settings.depth;
  const uint64_t world = minihost::BytesPerPixel(depth);
  const uint64_t pixels = uint64_t(layers.width()) * uint64_t(layers.height());
  const uint64_t table = plan.metal_lens ? AreaTableBytesPerPixel(depth) : 0;
  FrameMemory memory;
  memory.per_frame = kFixedPerFrame + pixels * (world + EncoderBytesPerPixel(plan, depth));
  if (plan.region || plan.background.kind != render_options::BackgroundChoice::Kind::kTransparent)
    memory.per_frame += pixels * world;  // the cropped or composited copy
  if (layers.per_frame()) {
    const uint64_t file_pixels = uint64_t(layers.file_pixels());
    memory.per_frame += file_pixels * (4 * BytesPerSample(layers.file_sample()) + world);
    if (plan.downsample > 1) memory.per_frame += pixels * world;
    memory.per_frame += pixels * table;
  } else {
    memory.shared = pixels * (world + table);
  }
  // A clip's reader keeps two decoded frames a thread and two more (ClipFrames::KeptFor); its
  // decoder holds a picture on each of its threads (one a frame at once), the reader's current
  // and next pictures, and the pictures later ones refer to.
  if (plan.input_clip) {
    const uint64_t decoded =
        uint64_t(layers.file_pixels()) * 4 * BytesPerSample(layers.file_sample());
    memory.per_frame += 3 * decoded;
    memory.shared += (2 + 2 + kReferencePictures) * decoded;
  }
  // A frame rendered ahead waits for its turn at the clip's encoder, and each of the encoder's
  // threads (one a frame at once) holds it converted; the encoder keeps its own state besides.
  if (plan.output_clip) {
    const uint64_t waiting = pixels * 4 * (depth == minihost::Depth::k8 ? 1 : 2);
    const uint64_t converted = pixels * 4 * 2;
    memory.per_frame += waiting + converted;
    memory.shared += pixels * EncoderBytesPerPixel(plan.clip_encoding.codec);
  }
  return memory;
}

std::optional<uint64_t> AvailableMemory() {
#ifdef _WIN32
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return uint64_t(status.ullAvailPhys);
#else
  std::optional<uint64_t> available = MemAvailable();
  for (const std::optional<uint64_t> room : {CgroupRoom(), AddressSpaceRoom()}) {
    if (room) available = available ? std::min(*available, *room) : *room;
  }
  return available;
#endif
}

int FramesThatFit(const FrameMemory& memory, uint64_t available, int wanted) {
  const double usable = double(available) * kUsableShare - double(memory.shared);
  const double fit = usable / double(std::max<uint64_t>(memory.per_frame, 1));
  return std::clamp(fit < 1.0 ? 1 : int(std::min(fit, double(wanted))), 1, std::max(wanted, 1));
}

std::string MemoryText(uint64_t bytes) {
  char text[32];
  const double megabytes = double(bytes) / 1048576.0;
  if (megabytes >= 1024.0) {
    std::snprintf(text, sizeof text, "%.1f GB", megabytes / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.0f MB", megabytes);
  }
  return text;
}
