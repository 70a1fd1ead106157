// The renderer's files around the effect, on the 1920 x 1080 card after the effect (frame 50,
// default controls): BM_Write/* encodes the output world as spumora-render writes it (the
// conversion from the world, a row at a time, and the encoder) into memory; BM_Floor/* is the
// library itself writing the same pixels from a buffer already in its own layout with the same
// settings; BM_Read/* reads a file into a world as a layer; BM_Pipeline/png8 reads a PNG plate,
// renders and writes the frame on one thread, with the process's peak memory over the frame;
// BM_Convert/* is the conversion alone.
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <malloc.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <csetjmp>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_scene.h"
#include "bench/benchmarks.h"
#include "imageio/image_world.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using minihost::Depth;

constexpr int32_t kFrame = 50;

// The effect's output world at `depth`, rendered once.
const minihost::World& Rendered(Depth depth) {
  static std::vector<std::pair<Depth, std::unique_ptr<BenchRun>>> runs;
  for (const auto& [made_for, run] : runs) {
    if (made_for == depth) return run->out.world;
  }
  auto run = std::make_unique<BenchRun>(Scenario{depth, {}, 0, true, 1}, kFrame);
  run->Render();
  runs.emplace_back(depth, std::move(run));
  return runs.back().second->out.world;
}

const fs::path& Folder() {
  static const fs::path folder = [] {
    const fs::path path = fs::temp_directory_path() / ("spumora-bench-" + std::to_string(getpid()));
    fs::create_directories(path);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(fs::temp_directory_path() / ("spumora-bench-" + std::to_string(getpid())),
                     ignored);
    });
    return path;
  }();
  return folder;
}

void ReportPixels(benchmark::State& state, const minihost::World& world, size_t bytes) {
  const double pixels = double(world.width()) * world.height();
  state.counters["ns_per_pixel"] = benchmark::Counter(
      pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["file_bytes"] = double(bytes);
}

void Write(benchmark::State& state, imageio::ImageFormat format, Depth depth) {
  const minihost::World& world = Rendered(depth);
  const imageio::SampleType sample = imageio::SampleTypeForOutput(format, depth);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> file = imageio::EncodeWorld(format, world, sample);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  ReportPixels(state, world, bytes);
}

void Convert(benchmark::State& state, Depth depth, imageio::SampleType sample) {
  const minihost::World& world = Rendered(depth);
  const size_t sample_bytes = sample == imageio::SampleType::kU8    ? 1
                              : sample == imageio::SampleType::kU16 ? 2
                                                                    : 4;
  std::vector<uint8_t> row(size_t(world.width()) * 4 * sample_bytes);
  for (auto _ : state) {
    for (int32_t y = 0; y < world.height(); ++y) {
      imageio::WorldRowToSamples(world, y, sample, row.data());
      benchmark::DoNotOptimize(row.data());
    }
  }
  ReportPixels(state, world, 0);
}

// The world's pixels as straight RGBA bytes, the layout libpng takes.
std::vector<uint8_t> Rgba8(const minihost::World& world) {
  std::vector<uint8_t> samples(size_t(world.width()) * world.height() * 4);
  for (int32_t y = 0; y < world.height(); ++y) {
    imageio::WorldRowToSamples(world, y, imageio::SampleType::kU8,
                               samples.data() + size_t(y) * world.width() * 4);
  }
  return samples;
}

void AppendToVector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// libpng at the settings our encoder uses: Up or Paeth per row by the smaller sum of magnitudes
// (libpng's own choice between the filters allowed), zlib level 6, the filtered strategy.
bool WritePngWithLibpng(const std::vector<png_bytep>& rows, int32_t width, int32_t height,
                        std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendToVector, FlushNothing);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP | PNG_FILTER_PAETH);
  png_set_compression_level(png, 6);
  png_set_compression_strategy(png, Z_FILTERED);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

void FloorPng8(benchmark::State& state) {
  const minihost::World& world = Rendered(Depth::k8);
  std::vector<uint8_t> samples = Rgba8(world);
  std::vector<png_bytep> rows(size_t(world.height()));
  for (int32_t y = 0; y < world.height(); ++y)
    rows[size_t(y)] = samples.data() + size_t(y) * world.width() * 4;
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out;
    if (!WritePngWithLibpng(rows, world.width(), world.height(), &out)) {
      state.SkipWithError("libpng failed");
      return;
    }
    bytes = out.size();
  }
  ReportPixels(state, world, bytes);
}

class VectorStream : public Imf::OStream {
 public:
  VectorStream() : Imf::OStream("memory") {}
  void write(const char c[], int n) override {
    if (position_ + size_t(n) > bytes.size()) bytes.resize(position_ + size_t(n));
    std::copy(c, c + n, bytes.begin() + std::ptrdiff_t(position_));
    position_ += size_t(n);
  }
  uint64_t tellp() override { return position_; }
  void seekp(uint64_t position) override { position_ = position; }
  std::vector<char> bytes;

 private:
  size_t position_ = 0;
};

// OpenEXR writing premultiplied float RGBA, interleaved, ZIP: what EncodeExr hands it.
void FloorExr32(benchmark::State& state) {
  const minihost::World& world = Rendered(Depth::k32);
  const int32_t width = world.width(), height = world.height();
  std::vector<float> samples(size_t(width) * height * 4);
  for (int32_t y = 0; y < height; ++y) {
    const PF_PixelFloat* row = world.row<PF_PixelFloat>(y);
    float* out = samples.data() + size_t(y) * width * 4;
    for (int32_t x = 0; x < width; ++x, out += 4) {
      out[0] = row[x].red * row[x].alpha;
      out[1] = row[x].green * row[x].alpha;
      out[2] = row[x].blue * row[x].alpha;
      out[3] = row[x].alpha;
    }
  }
  const Imath::Box2i window(Imath::V2i(0, 0), Imath::V2i(width - 1, height - 1));
  size_t bytes = 0;
  for (auto _ : state) {
    Imf::Header header(window, window);
    header.compression() = Imf::ZIP_COMPRESSION;
    Imf::FrameBuffer frame;
    const char* names[4] = {"R", "G", "B", "A"};
    for (size_t c = 0; c < 4; ++c) {
      header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
      frame.insert(names[c], Imf::Slice::Make(Imf::FLOAT, samples.data() + c, window,
                                              4 * sizeof(float), 4 * sizeof(float) * width));
    }
    VectorStream stream;
    {
      Imf::OutputFile file(stream, header);
      file.setFrameBuffer(frame);
      file.writePixels(height);
    }
    bytes = stream.bytes.size();
  }
  ReportPixels(state, world, bytes);
}

// The rendered frame written once as the renderer writes it, for the readers.
fs::path WrittenFile(const std::string& name, Depth depth) {
  const fs::path path = Folder() / name;
  if (!fs::exists(path)) {
    const imageio::ImageFormat format = *imageio::FormatOfPath(path);
    imageio::WriteWorld(path, Rendered(depth), imageio::SampleTypeForOutput(format, depth));
  }
  return path;
}

void Read(benchmark::State& state, const std::string& name, Depth depth) {
  const fs::path path = WrittenFile(name, depth);
  for (auto _ : state) {
    const minihost::World layer = imageio::ReadWorld(path, depth);
    benchmark::DoNotOptimize(layer.pf().data);
  }
  ReportPixels(state, Rendered(depth), size_t(fs::file_size(path)));
}

std::optional<long> StatusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0)
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return std::nullopt;
}

// The card as a PNG plate, read, rendered over and written as spumora-render does a frame of a
// sequence. The peak counter is the process's high-water mark over the frame (reset before it)
// less its resident size at the start: what one frame in flight takes. For that the allocator
// must give large blocks back when they are freed rather than keep them for the next frame, so
// this runs last, with the allocator set so.
void PipelinePng8(benchmark::State& state) {
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  const Scenario scenario{Depth::k8, {}, 0, true, 1};
  const fs::path plate = Folder() / "plate.png";
  imageio::WriteWorld(plate, Scene::Get().Layer(scenario), imageio::SampleType::kU8);
  BenchRun run(scenario, kFrame);
  const fs::path output = Folder() / "frame.png";
  long peak = 0;
  for (auto _ : state) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKilobytes("VmRSS").value_or(0);
    const minihost::World layer = imageio::ReadWorld(plate, Depth::k8);
    run.instance->Render(layer, run.settings, run.out);
    imageio::WriteWorld(output, run.out.world, imageio::SampleType::kU8);
    peak = std::max(peak, StatusKilobytes("VmHWM").value_or(0) - before);
  }
  if (!RenderedCleanly(state, run.out)) return;
  state.counters["peak_kB_per_frame"] = double(peak);
  ReportPixels(state, run.out.world, size_t(fs::file_size(output)));
}

}  // namespace

void RegisterFileBenchmarks() {
  using imageio::ImageFormat;
  using imageio::SampleType;
  const auto ms = benchmark::kMillisecond;
  benchmark::RegisterBenchmark("BM_Write/png8", Write, ImageFormat::kPng, Depth::k8)->Unit(ms);
  benchmark::RegisterBenchmark("BM_Write/png16", Write, ImageFormat::kPng, Depth::k16)->Unit(ms);
  benchmark::RegisterBenchmark("BM_Write/exr32", Write, ImageFormat::kExr, Depth::k32)->Unit(ms);
  benchmark::RegisterBenchmark("BM_Write/tiff8", Write, ImageFormat::kTiff, Depth::k8)->Unit(ms);
  benchmark::RegisterBenchmark("BM_Floor/png8", FloorPng8)->Unit(ms);
  benchmark::RegisterBenchmark("BM_Floor/exr32", FloorExr32)->Unit(ms);
  benchmark::RegisterBenchmark("BM_Read/png8", Read, std::string("read.png"), Depth::k8)->Unit(ms);
  benchmark::RegisterBenchmark("BM_Read/exr32", Read, std::string("read.exr"), Depth::k32)
      ->Unit(ms);
  benchmark::RegisterBenchmark("BM_Convert/8", Convert, Depth::k8, SampleType::kU8)->Unit(ms);
  benchmark::RegisterBenchmark("BM_Convert/16", Convert, Depth::k16, SampleType::kU16)->Unit(ms);
  benchmark::RegisterBenchmark("BM_Convert/32", Convert, Depth::k32, SampleType::kF32)->Unit(ms);
  benchmark::RegisterBenchmark("BM_Pipeline/png8", PipelinePng8)->Unit(ms);
}

}  // namespace bench
