// The image record itself, apart from the files: what the front ends without file formats (the
// browser playground) share with the renderer.
#include <algorithm>

#include "imageio/image_io.h"

namespace imageio {

double FullValueOf(SampleType sample) {
  switch (sample) {
    case SampleType::kU8:
      return 255.0;
    case SampleType::kU16:
      return 65535.0;
    case SampleType::kF32:
      return 1.0;
  }
  return 1.0;
}

Image Image::Blank(int32_t width, int32_t height, SampleType sample) {
  Image image;
  image.width = width;
  image.height = height;
  const size_t count = size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4;
  switch (sample) {
    case SampleType::kU8:
      image.samples = std::vector<uint8_t>(count);
      break;
    case SampleType::kU16:
      image.samples = std::vector<uint16_t>(count);
      break;
    case SampleType::kF32:
      image.samples = std::vector<float>(count);
      break;
  }
  return image;
}

size_t Image::sample_count() const {
  return std::visit([](const auto& values) { return values.size(); }, samples);
}

double Image::value(size_t index) const {
  return std::visit([index](const auto& values) { return double(values[index]); }, samples);
}

}  // namespace imageio
