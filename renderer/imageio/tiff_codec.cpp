// TIFF through libtiff: strips of 8 or 16-bit integer or 32-bit float samples, grey or RGB, with
// or without alpha, interleaved. libtiff's messages are collected per file instead of printed.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "renderer/imageio/codecs.h"
#include "renderer/imageio/image_size.h"
#include "renderer/imageio/memory_stream.h"
#include "renderer/imageio/sample_scale.h"

namespace imageio::detail {
namespace {

// The first error libtiff reports for one file; empty text means none yet. Both the handler and
// TiffFile refer to it, so it is declared before the TiffFile and outlives it.
struct TiffMessage {
  char text[200] = "";
};

int KeepTiffError(TIFF*, void* user_data, const char*, const char* format, va_list arguments) {
  auto* kept = static_cast<TiffMessage*>(user_data);
  // Later errors are dropped once one is kept, and a long message is cut to 199 characters.
  // Returning 1 tells libtiff that the message is dealt with, so its global handler does not print
  // it.
  if (kept && !kept->text[0]) std::vsnprintf(kept->text, sizeof kept->text, format, arguments);
  return 1;
}

int IgnoreTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// The options are needed just for the open call: libtiff copies the handlers into its own handle,
// so callers let this object go at the end of that statement. The message pointer is copied too
// and must stay valid until the file is closed.
std::unique_ptr<TIFFOpenOptions, OptionsDeleter> OpenOptions(TiffMessage* message) {
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) throw std::bad_alloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepTiffError, message);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreTiffWarning, nullptr);
  return options;
}

// Owns the handle. A failed open throws from the constructor, so a constructed object starts with
// an open file, and an exception later on closes it through the destructor.
class TiffFile {
 public:
  explicit TiffFile(TIFF* tiff, const TiffMessage& message) : tiff_(tiff), message_(message) {
    if (!tiff_) Fail("not a TIFF file");
  }
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;
  ~TiffFile() {
    if (tiff_) TIFFClose(tiff_);
  }
  TIFF* get() const { return tiff_; }
  // Throws libtiff's own message where there is one, and `fallback` otherwise.
  [[noreturn]] void Fail(const char* fallback) const {
    throw std::runtime_error(message_.text[0] ? message_.text : fallback);
  }
  // Writes what is pending and closes, reporting a failure that a plain close would hide.
  void Finish() {
    // The result of the flush is kept until after the close. The handle is cleared before Fail can
    // throw, or the destructor would close it a second time.
    const bool written = TIFFFlush(tiff_) == 1;
    TIFFClose(tiff_);
    tiff_ = nullptr;
    if (!written) Fail("the TIFF file could not be completed");
  }

 private:
  TIFF* tiff_;
  const TiffMessage& message_;
};

// T must be exactly the type libtiff stores for the tag, since it writes through an untyped
// variadic pointer. An absent tag gives libtiff's default where it has one, otherwise zero.
template <class T>
T Field(TIFF* tiff, ttag_t tag) {
  T value{};
  TIFFGetFieldDefaulted(tiff, tag, &value);
  return value;
}

struct TiffLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bits = 0;
  uint16_t samples = 0;  // per pixel
  uint16_t colours = 0;  // 1 grey or 3 RGB; the first extra sample, if any, is alpha
  bool float_samples = false;
  bool associated_alpha = false;

  SampleType sample() const {
    return float_samples ? SampleType::kF32 : bits == 16 ? SampleType::kU16 : SampleType::kU8;
  }
  bool has_alpha() const { return samples > colours; }
};

const char* SampleKindName(uint16_t format) {
  switch (format) {
    case SAMPLEFORMAT_UINT:
      return "unsigned integers";
    case SAMPLEFORMAT_INT:
      return "signed integers";
    case SAMPLEFORMAT_IEEEFP:
      return "floats";
    default:
      return "samples of an unknown kind";
  }
}

void CheckSampleKind(const TiffLayout& layout, uint16_t format) {
  const bool integer = format == SAMPLEFORMAT_UINT && (layout.bits == 8 || layout.bits == 16);
  const bool floating = format == SAMPLEFORMAT_IEEEFP && layout.bits == 32;
  if (!integer && !floating) {
    throw std::runtime_error("its samples are " + std::to_string(layout.bits) + "-bit " +
                             SampleKindName(format) +
                             ", and TIFF samples are read as 8 or 16-bit unsigned integers or "
                             "32-bit floats");
  }
}

uint16_t ColourChannels(TIFF* tiff, uint16_t samples) {
  uint16_t photometric = 0;
  // Without a photometric tag the sample count decides: 3 or more are RGB, fewer are grey, so 2
  // samples become grey and one extra. Palette, CMYK and white-is-zero images end in the error
  // below.
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
    photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  if (photometric == PHOTOMETRIC_RGB && samples >= 3) return 3;
  if (photometric == PHOTOMETRIC_MINISBLACK && samples >= 1) return 1;
  throw std::runtime_error(
      "unsupported TIFF colour layout (RGB or grey, with or without alpha, are read)");
}

bool AlphaIsAssociated(TIFF* tiff) {
  uint16_t count = 0;
  uint16_t* kinds = nullptr;
  return TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count > 0 &&
         kinds[0] == EXTRASAMPLE_ASSOCALPHA;
}

TiffLayout LayoutOf(TIFF* tiff, int32_t max_size) {
  TiffLayout layout;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height)) {
    throw std::runtime_error("the TIFF file has no image size");
  }
  CheckImageSize(layout.width, layout.height, max_size);
  if (TIFFIsTiled(tiff))
    throw std::runtime_error("tiled TIFF files are not supported (strips are)");
  if (Field<uint16_t>(tiff, TIFFTAG_PLANARCONFIG) != PLANARCONFIG_CONTIG) {
    throw std::runtime_error("TIFF files with separate colour planes are not supported");
  }
  layout.bits = Field<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE);
  layout.samples = Field<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL);
  const uint16_t format = Field<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT);
  CheckSampleKind(layout, format);
  layout.float_samples = format == SAMPLEFORMAT_IEEEFP;
  layout.colours = ColourChannels(tiff, layout.samples);
  layout.associated_alpha = layout.has_alpha() && AlphaIsAssociated(tiff);
  return layout;
}

// Copies the bytes because a byte buffer may not be read through a pointer to a wider type.
// libtiff has already put the samples into the machine's byte order.
template <class Sample>
Sample SampleAt(const uint8_t* line, size_t index) {
  Sample value;
  std::memcpy(&value, line + index * sizeof(Sample), sizeof(Sample));
  return value;
}

template <class Sample>
void StoreLine(const uint8_t* line, const TiffLayout& layout, Sample* out) {
  const auto full = Sample(FullValueOf(layout.sample()));
  for (uint32_t x = 0; x < layout.width; ++x, out += 4) {
    const size_t first = size_t(x) * layout.samples;
    for (size_t c = 0; c < 3; ++c)
      out[c] = SampleAt<Sample>(line, first + (layout.colours == 3 ? c : 0));
    out[3] = layout.has_alpha() ? SampleAt<Sample>(line, first + layout.colours) : full;
  }
}

// Integer samples stay whole numbers of the file's units.
template <class Sample>
void Unpremultiply(std::vector<Sample>& rgba, double full) {
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const double alpha = rgba[i + 3];
    // Nothing can be divided out of zero alpha, so such a pixel keeps its stored colour. Otherwise
    // an 8-bit colour of 40 under alpha 102 becomes 40 * 255 / 102 = 100.
    if (alpha <= 0.0) continue;
    for (size_t c = 0; c < 3; ++c) {
      const double straight = rgba[i + c] * full / alpha;
      if constexpr (std::is_same_v<Sample, float>) {
        rgba[i + c] = float(straight);
      } else {
        rgba[i + c] = Sample(RescaleToInteger(straight, full, full, full));
      }
    }
  }
}

template <class Sample>
Image ReadLines(TiffFile& file, const TiffLayout& layout, std::vector<uint8_t>& line) {
  Image image = Image::Blank(int32_t(layout.width), int32_t(layout.height), layout.sample());
  for (uint32_t y = 0; y < layout.height; ++y) {
    if (TIFFReadScanline(file.get(), line.data(), y, 0) < 0)
      file.Fail("the TIFF file could not be read");
    StoreLine(line.data(), layout, image.row<Sample>(int32_t(y)));
  }
  if (layout.associated_alpha) Unpremultiply(image.all<Sample>(), FullValueOf(layout.sample()));
  return image;
}

tsize_t ReadMemory(thandle_t handle, tdata_t data, tsize_t size) {
  return tsize_t(static_cast<MemoryStream*>(handle)->Read(data, size_t(size)));
}

// An exception must not pass through libtiff's C code, so a failed write, such as one out of
// memory, is reported as -1 instead.
tsize_t WriteMemory(thandle_t handle, tdata_t data, tsize_t size) {
  try {
    static_cast<MemoryStream*>(handle)->Write(data, size_t(size));
    return size;
  } catch (...) {
    return -1;
  }
}

toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
  auto* stream = static_cast<MemoryStream*>(handle);
  // A backward seek arrives as a huge unsigned offset, and the 64-bit sum wraps to the right
  // place: position 100 with offset -20 gives 80.
  const uint64_t base = whence == SEEK_CUR   ? stream->position
                        : whence == SEEK_END ? stream->bytes.size()
                                             : 0;
  stream->position = base + offset;
  return stream->position;
}

// Closes nothing: the stream belongs to EncodeTiff, which still takes the bytes out after libtiff
// has closed the file.
int CloseMemory(thandle_t) { return 0; }
toff_t SizeOfMemory(thandle_t handle) { return static_cast<MemoryStream*>(handle)->bytes.size(); }
// Returning 0 says that the file cannot be mapped, so libtiff goes through the read and seek
// functions.
int MapNothing(thandle_t, tdata_t*, toff_t*) { return 0; }
void UnmapNothing(thandle_t, tdata_t, toff_t) {}

void SetWriteFields(TIFF* tiff, const RowSource& rows) {
  const bool floats = rows.sample == SampleType::kF32;
  const uint16_t bits = floats ? 32 : rows.sample == SampleType::kU16 ? 16 : 8;
  const uint16_t alpha_kind = EXTRASAMPLE_UNASSALPHA;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(rows.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(rows.height));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT,
               uint16_t(floats ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &alpha_kind);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
}

size_t BytesPerSample(SampleType sample) {
  return sample == SampleType::kU8 ? 1 : sample == SampleType::kU16 ? 2 : 4;
}

}  // namespace

ImageHeader ReadTiffHeader(const std::filesystem::path& path, const ReadOptions& options) {
  TiffMessage message;
  TiffFile file(TIFFOpenExt(path.c_str(), "r", OpenOptions(&message).get()), message);
  const TiffLayout layout = LayoutOf(file.get(), options.max_size);
  ImageHeader header;
  header.width = int32_t(layout.width);
  header.height = int32_t(layout.height);
  header.sample = layout.sample();
  header.channels = ChannelsText(layout.colours == 3, layout.has_alpha());
  return header;
}

Image ReadTiff(const std::filesystem::path& path, const ReadOptions& options) {
  TiffMessage message;
  TiffFile file(TIFFOpenExt(path.c_str(), "r", OpenOptions(&message).get()), message);
  const TiffLayout layout = LayoutOf(file.get(), options.max_size);
  std::vector<uint8_t> line(size_t(TIFFScanlineSize64(file.get())));
  if (line.size() < size_t(layout.width) * layout.samples * (layout.bits / 8))
    file.Fail("the TIFF line size is wrong");
  switch (layout.sample()) {
    case SampleType::kU8:
      return ReadLines<uint8_t>(file, layout, line);
    case SampleType::kU16:
      return ReadLines<uint16_t>(file, layout, line);
    case SampleType::kF32:
      break;
  }
  return ReadLines<float>(file, layout, line);
}

std::vector<uint8_t> EncodeTiff(RowSource& rows, const WriteOptions&) {
  MemoryStream stream;
  TiffMessage message;
  TiffFile file(
      TIFFClientOpenExt("memory", "w", &stream, ReadMemory, WriteMemory, SeekMemory, CloseMemory,
                        SizeOfMemory, MapNothing, UnmapNothing, OpenOptions(&message).get()),
      message);
  SetWriteFields(file.get(), rows);
  // libtiff may change a line while it writes it, so it gets a copy.
  std::vector<uint8_t> line(size_t(rows.width) * 4 * BytesPerSample(rows.sample));
  for (int32_t y = 0; y < rows.height; ++y) {
    std::memcpy(line.data(), rows.Row(y), line.size());
    if (TIFFWriteScanline(file.get(), line.data(), uint32_t(y), 0) < 0)
      file.Fail("the TIFF file could not be written");
  }
  file.Finish();
  return std::move(stream.bytes);
}

}  // namespace imageio::detail
