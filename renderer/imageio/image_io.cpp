#include "renderer/imageio/image_io.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <string>
#include <system_error>

#include "renderer/imageio/atomic_write.h"
#include "renderer/imageio/codecs.h"

namespace imageio {
namespace fs = std::filesystem;
namespace {

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string LowerCaseExtension(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension;
}

const char* FormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng:
      return "PNG";
    case ImageFormat::kExr:
      return "EXR";
    case ImageFormat::kTiff:
      return "TIFF";
  }
  return "image";
}

ImageFormat SupportedFormatOf(const fs::path& path, bool (*supported)(ImageFormat),
                              const char* action) {
  const std::optional<ImageFormat> format = FormatOfPath(path);
  if (!format)
    throw std::runtime_error(
        "unknown image type (the name should end in .png, .exr, .tif or .tiff)");
  if (!supported(*format)) {
    throw std::runtime_error(std::string(action) + " " + FormatName(*format) +
                             " files is not supported in this build");
  }
  return *format;
}

// Says plainly what the codecs would report in their own words, or not at all.
void CheckReadableFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) throw std::system_error(error);
  if (fs::is_directory(status)) throw std::runtime_error("it is a folder, not an image file");
}

Image ReadFormat(const fs::path& path, const ReadOptions& options) {
  const ImageFormat format = SupportedFormatOf(path, CanRead, "reading");
  CheckReadableFile(path);
  switch (format) {
    case ImageFormat::kPng:
      return detail::ReadPng(path, options);
    case ImageFormat::kExr:
      return detail::ReadExr(path, options);
    case ImageFormat::kTiff:
      return detail::ReadTiff(path, options);
  }
  throw std::runtime_error("unknown image type");
}

// The encoders walk rgba by width and height; a record whose buffer disagrees would send them
// past its end.
void CheckImageShape(const Image& image) {
  if (image.width <= 0 || image.height <= 0) throw std::runtime_error("the image has no pixels");
  if (image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
    throw std::runtime_error("the image holds " + std::to_string(image.rgba.size()) +
                             " samples, not 4 for each of its " + std::to_string(image.width) +
                             " x " + std::to_string(image.height) + " pixels");
  }
}

std::vector<uint8_t> Encode(ImageFormat format, const Image& image, const WriteOptions& options) {
  CheckImageShape(image);
  switch (format) {
    case ImageFormat::kPng:
      return detail::EncodePng(image);
    case ImageFormat::kExr:
      return detail::EncodeExr(image, options);
    case ImageFormat::kTiff:
      return detail::EncodeTiff(image);
  }
  throw std::runtime_error("unknown image type");
}

}  // namespace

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
  image.sample = sample;
  image.rgba.assign(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4, 0.0f);
  return image;
}

std::optional<ImageFormat> FormatOfPath(const fs::path& path) {
  const std::string extension = LowerCaseExtension(path);
  if (extension == ".png") return ImageFormat::kPng;
  if (extension == ".exr") return ImageFormat::kExr;
  if (extension == ".tif" || extension == ".tiff") return ImageFormat::kTiff;
  return std::nullopt;
}

bool CanRead(ImageFormat format) {
#ifdef SPUMORA_IMAGEIO_WITHOUT_LIBRARIES
  return format == ImageFormat::kPng;
#else
  (void)format;
  return true;
#endif
}

bool CanWrite(ImageFormat format) {
#ifdef SPUMORA_IMAGEIO_WITHOUT_LIBRARIES
  return format != ImageFormat::kExr;
#else
  (void)format;
  return true;
#endif
}

Image ReadImage(const fs::path& path, const ReadOptions& options) {
  try {
    return ReadFormat(path, options);
  } catch (const std::bad_alloc&) {
    throw ImageReadError("cannot read " + Quoted(path) + ": out of memory");
  } catch (const std::exception& failure) {
    throw ImageReadError("cannot read " + Quoted(path) + ": " + failure.what());
  }
}

void WriteImage(const fs::path& path, const Image& image, const WriteOptions& options) {
  try {
    const std::vector<uint8_t> bytes =
        Encode(SupportedFormatOf(path, CanWrite, "writing"), image, options);
    detail::WriteFileAtomically(path, bytes);
  } catch (const std::bad_alloc&) {
    throw ImageWriteError("cannot write " + Quoted(path) + ": out of memory");
  } catch (const std::exception& failure) {
    throw ImageWriteError("cannot write " + Quoted(path) + ": " + failure.what());
  }
}

}  // namespace imageio
