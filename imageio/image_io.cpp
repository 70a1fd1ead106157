/*
 * Finds the codec for a path or a format and runs it. A read passes its path through
 * SeekableInput, then goes to the stream reader or, once the kind of file and its codec are
 * checked, to that codec. WriteImage wraps its image in ImageRows and hands it to WriteRows, which
 * pulls rows from any RowSource, encodes the whole file in memory and only then writes it. The
 * helpers throw plain exceptions; ReadImage, ReadImageHeader, WriteImage and WriteRows turn them
 * into ImageReadError or ImageWriteError with the path in front.
 */
#include "imageio/image_io.h"

#include <new>
#include <string>
#include <system_error>

#include "bridge/sample_scale.h"
#include "imageio/atomic_write.h"
#include "imageio/codec_registry.h"
#include "imageio/codecs.h"
#include "imageio/png/png_structure.h"
#include "imageio/stream_input.h"
#include "imageio/utf8_path.h"

namespace imageio {
namespace fs = std::filesystem;
namespace {

std::string Quoted(const fs::path& path) {
  return path == "-" ? "standard input" : "'" + Utf8Of(path) + "'";
}

// Tells two refusals apart: no codec at all means the type is unknown, while a codec with a null
// function is a format this build knows by name only. In the build without OpenEXR, a codec such
// as kExrCodec gives "reading EXR files is not supported in this build".
const detail::StillCodec& SupportedCodec(const detail::StillCodec* codec, bool reading) {
  if (!codec) {
    throw std::runtime_error("unknown image type (the name should end in " +
                             detail::ExtensionList(reading) + ")");
  }
  if (reading ? codec->read == nullptr : codec->encode == nullptr) {
    throw std::runtime_error(std::string(reading ? "reading " : "writing ") + codec->name +
                             " files is not supported in this build");
  }
  return *codec;
}

const detail::StillCodec& SupportedCodecOf(const fs::path& path, bool reading) {
  return SupportedCodec(detail::CodecOfPath(path), reading);
}

const char* KindOf(const fs::file_status& status) {
  switch (status.type()) {
    case fs::file_type::fifo:
      return "a pipe";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::character:
    case fs::file_type::block:
      return "a device";
    default:
      return "not a regular file";
  }
}

// Says plainly what the codecs would report in their own words, or not at all. A folder is
// named before its extension is looked at, since folders seldom have one; the EXR and TIFF
// libraries move back and forth in the file, which a stream cannot do. A regular file whose name
// has no extension (/dev/stdin, /dev/fd/N) is told by its first bytes.
const detail::StillCodec& CheckReadableFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Carries only the system's reason, since the caller puts the path in front.
  if (error) throw std::system_error(error);
  if (fs::is_directory(status)) {
    throw std::runtime_error("it is a folder, not an image file; give a " +
                             detail::ExtensionList(true) + " file");
  }
  const detail::StillCodec* named = detail::CodecOfPath(path);
  // Only a regular file is sniffed, because bytes taken from a pipe could not be put back. A name
  // with an unknown extension is not sniffed either: it stays null and SupportedCodec refuses it.
  if (!named && !path.has_extension() && fs::is_regular_file(status)) {
    if (const std::optional<ImageFormat> sniffed = detail::FormatOfFileContent(path))
      named = detail::CodecOf(*sniffed);
  }
  const detail::StillCodec& codec = SupportedCodec(named, true);
  if (!codec.reads_streams && !fs::is_regular_file(status)) {
    throw std::runtime_error(std::string("it is ") + KindOf(status) + ", and " + codec.name +
                             " files are read only from regular files, which the reader can move "
                             "about in; save the stream to a file first (PNG can be read from a "
                             "pipe)");
  }
  return codec;
}

// A stream whose name says EXR or TIFF is refused by its name, before anything waits on it.
bool ReadAsStream(const fs::path& path) {
  // A stream without a known extension counts as PNG and is read here. One named x.tif gives
  // false, so the caller goes on to CheckReadableFile.
  return detail::IsStreamInput(path) &&
         FormatOfPath(path).value_or(ImageFormat::kPng) == ImageFormat::kPng;
}

Image ReadFormat(const fs::path& given, const ReadOptions& options) {
  // Only the work below uses the converted path; error messages quote the one the caller gave.
  const fs::path path = detail::SeekableInput(given);
  if (ReadAsStream(path)) return detail::ReadStreamImage(path, options);
  return CheckReadableFile(path).read(path, options);
}

// The encoders walk the samples by width and height; a record whose buffer disagrees would send
// them past its end.
void CheckImageShape(const Image& image) {
  // Comes before the product below, where a negative size cast to size_t would turn into a huge
  // number.
  if (image.width <= 0 || image.height <= 0) throw std::runtime_error("the image has no pixels");
  // A 2 x 3 image must hold 24 samples. The casts come before the multiplication because 30000 x
  // 30000 x 4 is 3.6 billion, more than int32_t can hold.
  if (image.sample_count() != size_t(image.width) * size_t(image.height) * 4) {
    throw std::runtime_error("the image holds " + std::to_string(image.sample_count()) +
                             " samples, not 4 for each of its " + std::to_string(image.width) +
                             " x " + std::to_string(image.height) + " pixels");
  }
}

// Failures leave here without a path in the message, as there is no file yet; EncodeRows passes
// them on unchanged.
std::vector<uint8_t> Encode(ImageFormat format, detail::RowSource& rows,
                            const WriteOptions& options) {
  const detail::StillCodec* codec = detail::CodecOf(format);
  if (!codec || !codec->encode) throw std::runtime_error("writing this format is not supported");
  return codec->encode(rows, options);
}

// Serves rows straight out of the image's own buffer. It keeps a reference, so the image must
// outlive it and its buffer must not be resized while a row is in use.
class ImageRows : public detail::RowSource {
 public:
  explicit ImageRows(const Image& image)
      : RowSource(image.width, image.height, image.sample()), image_(image) {}
  const void* Row(int32_t y) override {
    // The return type is spelled out because std::visit needs one type from all three vectors,
    // whose data() pointers differ.
    return std::visit(
        [&](const auto& values) -> const void* {
          // Counted in samples, not bytes: at width 5, row 2 starts at sample 40. y is not
          // checked.
          return values.data() + size_t(y) * size_t(width) * 4;
        },
        image_.samples);
  }

 private:
  const Image& image_;
};

ImageHeader ReadFormatHeader(const fs::path& given, const ReadOptions& options) {
  const fs::path path = detail::SeekableInput(given);
  if (ReadAsStream(path)) {
    throw std::runtime_error(
        "it is a stream, which is read once: it can give a single still image, not one that is "
        "looked at again");
  }
  return CheckReadableFile(path).read_header(path, options);
}

}  // namespace

// Starts from what the reader already left out, whatever the format, then adds each kind of
// metadata that is present and that the codec's flags say it cannot hold. A display window at
// (0,0) is the default and is not reported.
std::vector<std::string> NotCarried(const ImageMetadata& metadata, ImageFormat format) {
  const detail::StillCodec* codec = detail::CodecOf(format);
  const detail::StillCodec none{};
  const detail::StillCodec& holds = codec ? *codec : none;
  std::vector<std::string> lost = metadata.left_out;
  if (!holds.holds_display_window && (metadata.origin_x != 0 || metadata.origin_y != 0)) {
    lost.push_back("the display window's position (" + std::to_string(metadata.origin_x) + "," +
                   std::to_string(metadata.origin_y) + "), which only EXR holds");
  }
  if (!holds.holds_exr_attributes && !metadata.exr_attributes.empty()) {
    std::string names;
    for (const ImageMetadata::Attribute& attribute : metadata.exr_attributes)
      names += (names.empty() ? "" : ", ") + attribute.name;
    lost.push_back("the EXR header's " + names + ", which only EXR holds");
  }
  if (!holds.holds_png_colour_chunks && !metadata.png_colour_chunks.empty()) {
    std::string types;
    for (const ImageMetadata::Chunk& chunk : metadata.png_colour_chunks)
      types += (types.empty() ? "" : ", ") + chunk.type;
    lost.push_back("the PNG colour chunks " + types + ", carried to PNG only");
  }
  if (!holds.holds_icc_profile && !metadata.icc_profile.empty())
    lost.push_back("the TIFF's ICC profile, carried to TIFF only");
  return lost;
}

std::optional<ImageFormat> FormatOfPath(const fs::path& path) {
  if (const detail::StillCodec* codec = detail::CodecOfPath(path)) return codec->format;
  return std::nullopt;
}

// A known extension is enough, even if the file is missing or this build cannot read the format;
// ReadImage then gives the reason. Without an extension, a missing file gives false rather than an
// exception.
bool IsStillImagePath(const fs::path& path) {
  if (FormatOfPath(path)) return true;
  std::error_code error;
  return !path.has_extension() && fs::is_regular_file(path, error) &&
         detail::FormatOfFileContent(path).has_value();
}

bool CanRead(ImageFormat format) {
  const detail::StillCodec* codec = detail::CodecOf(format);
  return codec && codec->read;
}

bool CanWrite(ImageFormat format) {
  const detail::StillCodec* codec = detail::CodecOf(format);
  return codec && codec->encode;
}

ImageHeader ReadImageHeader(const fs::path& path, const ReadOptions& options) {
  try {
    return ReadFormatHeader(path, options);
  } catch (const std::bad_alloc&) {
    // This handler has to stand before the one for std::exception, which is the base of bad_alloc
    // and would catch it first.
    throw ImageReadError("cannot read " + Quoted(path) + ": out of memory");
  } catch (const std::exception& failure) {
    throw ImageReadError("cannot read " + Quoted(path) + ": " + failure.what());
  }
}

bool CanCompressTiff() {
  const detail::StillCodec* codec = detail::CodecOf(ImageFormat::kTiff);
  return codec && codec->compresses;
}

void SetCodecThreads(int threads) { detail::SetExrThreads(threads); }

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
    // Has its own try because WriteRows already wraps its failures; one try around both would put
    // "cannot write" and the path into the message twice.
    CheckImageShape(image);
  } catch (const std::exception& failure) {
    throw ImageWriteError("cannot write " + Quoted(path) + ": " + failure.what());
  }
  ImageRows rows(image);
  detail::WriteRows(path, rows, options);
}

namespace detail {

std::string ChannelsText(bool colour, bool alpha) {
  if (colour) return alpha ? "RGBA" : "RGB";
  return alpha ? "grey and alpha" : "grey";
}

// The buffer holds a single row, four samples a pixel, and is used again for each one.
FloatRowsAs16Bits::FloatRowsAs16Bits(RowSource& floats)
    : RowSource(floats.width, floats.height, SampleType::kU16),
      floats_(floats),
      row_(size_t(floats.width) * 4) {}

// The source must deliver float rows, as the cast does not check. The pointer returned is good
// only until the next call, which overwrites the same buffer.
const void* FloatRowsAs16Bits::Row(int32_t y) {
  const auto* from = static_cast<const float*>(floats_.Row(y));
  for (size_t i = 0; i < row_.size(); ++i)
    row_[i] =
        spumora::bridge::Rescale<spumora::bridge::FloatScale, spumora::bridge::U16Scale>(from[i]);
  return row_.data();
}

std::vector<uint8_t> EncodeRows(ImageFormat format, RowSource& rows, const WriteOptions& options) {
  return Encode(format, rows, options);
}

void WriteRows(const fs::path& path, RowSource& rows, const WriteOptions& options) {
  try {
    // Checked here too, since rows can come from callers that never pass through CheckImageShape.
    if (rows.width <= 0 || rows.height <= 0) throw std::runtime_error("the image has no pixels");
    // Encoding finishes before the target is touched, so an unsupported format or a failing
    // encoder leaves an existing file as it was.
    const std::vector<uint8_t> bytes = SupportedCodecOf(path, false).encode(rows, options);
    WriteFileAtomically(path, bytes);
  } catch (const std::bad_alloc&) {
    throw ImageWriteError("cannot write " + Quoted(path) + ": out of memory");
  } catch (const std::exception& failure) {
    throw ImageWriteError("cannot write " + Quoted(path) + ": " + failure.what());
  }
}

}  // namespace detail

}  // namespace imageio
