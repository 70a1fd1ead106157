// Worlds from and to image files: the parts of image_world.h that reach the codecs, apart from
// the pixel conversions that the browser build shares.
#include <vector>

#include "imageio/codecs.h"
#include "imageio/image_world.h"

namespace imageio {
namespace {

size_t BytesPerSample(SampleType sample) {
  return sample == SampleType::kU8 ? 1 : sample == SampleType::kU16 ? 2 : 4;
}

// A world as an encoder's rows, each converted when it is asked for.
class WorldRows : public detail::RowSource {
 public:
  WorldRows(const minihost::World& world, SampleType row_sample)
      : RowSource(world.width(), world.height(), row_sample),
        world_(world),
        row_(size_t(world.width()) * 4 * BytesPerSample(row_sample)) {}
  const void* Row(int32_t y) override {
    WorldRowToSamples(world_, y, sample, row_.data());
    return row_.data();
  }

 private:
  const minihost::World& world_;
  std::vector<uint8_t> row_;  // from operator new, so aligned for any sample type
};

}  // namespace

minihost::World ReadWorld(const std::filesystem::path& path, minihost::Depth depth,
                          const ReadOptions& options) {
  return ImageToWorld(ReadImage(path, options), depth);
}

void WriteWorld(const std::filesystem::path& path, const minihost::World& world, SampleType sample,
                const WriteOptions& options) {
  WorldRows rows(world, sample);
  detail::WriteRows(path, rows, options);
}

std::vector<uint8_t> EncodeWorld(ImageFormat format, const minihost::World& world,
                                 SampleType sample, const WriteOptions& options) {
  WorldRows rows(world, sample);
  return detail::EncodeRows(format, rows, options);
}

}  // namespace imageio
