// TIFF through libtiff: strips of 8 or 16-bit integer or 32-bit float samples, grey or RGB, with
// or without alpha, interleaved. libtiff's messages are collected per file instead of printed.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>

#include "bridge/sample_scale.h"
#include "imageio/codec_registry.h"
#include "imageio/codecs.h"
#include "imageio/image_size.h"
#include "imageio/memory_stream.h"

namespace imageio::detail {
namespace {

// Holds libtiff's first error for one file, cut to 199 characters. An empty text means no error
// has come yet, and TiffFile::Fail then uses its own wording.
struct TiffMessage {
  char text[200] = "";
};

// libtiff calls this for each error. Only the first is kept, since later ones tend to be
// consequences of it. Returning 1 tells libtiff the error is dealt with, so its global handler,
// which prints, is not called.
int KeepTiffError(TIFF*, void* user_data, const char*, const char* format, va_list arguments) {
  auto* kept = static_cast<TiffMessage*>(user_data);
  if (kept && !kept->text[0]) std::vsnprintf(kept->text, sizeof kept->text, format, arguments);
  return 1;
}

int IgnoreTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// The handlers and the `message` pointer pass to the TIFF when it is opened, so the options may be
// freed right after the open call, but `message` must live as long as the TIFF does.
std::unique_ptr<TIFFOpenOptions, OptionsDeleter> OpenOptions(TiffMessage* message) {
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) throw std::bad_alloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepTiffError, message);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreTiffWarning, nullptr);
  return options;
}

// Owns an open TIFF and turns libtiff's failures into exceptions. It refers to the caller's
// message without copying it, so the message must be declared before the TiffFile and so be
// destroyed after it.
class TiffFile {
 public:
  explicit TiffFile(TIFF* tiff, const TiffMessage& message) : tiff_(tiff), message_(message) {
    // The destructor does not run when a constructor throws, which loses nothing here because
    // there is no handle to close.
    if (!tiff_) Fail("not a TIFF file");
  }
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;
  ~TiffFile() {
    if (tiff_) TIFFClose(tiff_);
  }
  TIFF* get() const { return tiff_; }
  // Throws libtiff's own message where one was kept, otherwise `fallback`.
  [[noreturn]] void Fail(const char* fallback) const {
    throw std::runtime_error(message_.text[0] ? message_.text : fallback);
  }
  // Writes what is pending and closes, reporting a failure that a plain close would hide.
  void Finish() {
    const bool written = TIFFFlush(tiff_) == 1;
    TIFFClose(tiff_);
    // Cleared before Fail can throw, so that the destructor does not close the handle a second
    // time.
    tiff_ = nullptr;
    if (!written) Fail("the TIFF file could not be completed");
  }

 private:
  TIFF* tiff_;
  const TiffMessage& message_;
};

// Gives the tag's value, or the TIFF default where the file leaves it out. libtiff writes through
// an untyped pointer, so T must be exactly the type it uses for that tag: a wider or narrower one
// would be filled wrongly or overrun.
template <class T>
T Field(TIFF* tiff, ttag_t tag) {
  T value{};
  TIFFGetFieldDefaulted(tiff, tag, &value);
  return value;
}

// What the rest of the reader needs to know of the file's pixels. Width and height are as stored;
// shown_width and shown_height are those after the orientation is applied, so a 4 x 3 file of
// orientation 6 is shown as 3 x 4.
struct TiffLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bits = 0;
  uint16_t samples = 0;  // per pixel
  uint16_t colours = 0;  // 1 grey or 3 RGB
  int alpha = -1;        // the sample of a pixel that is alpha; -1 for none
  bool float_samples = false;
  bool associated_alpha = false;
  uint16_t orientation = ORIENTATION_TOPLEFT;

  // Meaningful only after CheckSampleKind has passed, as whatever is neither float nor 16-bit
  // counts as 8-bit.
  SampleType sample() const {
    return float_samples ? SampleType::kF32 : bits == 16 ? SampleType::kU16 : SampleType::kU8;
  }
  bool has_alpha() const { return alpha >= 0; }
  // Orientations 5 to 8 store the image's columns as rows.
  bool transposed() const { return orientation >= ORIENTATION_LEFTTOP; }
  uint32_t shown_width() const { return transposed() ? height : width; }
  uint32_t shown_height() const { return transposed() ? width : height; }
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

// Needs layout.bits to be set already. Kind and depth must match as a pair: 16-bit floats and
// 32-bit integers are both refused.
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

// How many of a pixel's samples are colour. A file without a photometric tag is judged by its
// sample count: three or more are RGB, fewer are grey. Palette, CMYK and white-is-zero files end
// in the exception.
uint16_t ColourChannels(TIFF* tiff, uint16_t samples) {
  uint16_t photometric = 0;
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
    photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  if (photometric == PHOTOMETRIC_RGB && samples >= 3) return 3;
  if (photometric == PHOTOMETRIC_MINISBLACK && samples >= 1) return 1;
  throw std::runtime_error(
      "unsupported TIFF colour layout (RGB or grey, with or without alpha, are read)");
}

// The extra sample ExtraSamples marks as alpha, associated or not. Where none is marked, the
// first extra sample is taken as straight alpha, as most readers do.
void FindAlpha(TIFF* tiff, TiffLayout& layout) {
  // Extra samples follow the colours. In an RGB file of 5 samples whose extras are marked
  // unspecified and then unassociated, i is 1 at the match and alpha becomes sample 3 + 1 = 4. The
  // loop also stops at the pixel's last sample, so alpha stays inside the pixel.
  if (layout.samples <= layout.colours) return;
  uint16_t count = 0;
  uint16_t* kinds = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds)) count = 0;
  for (uint16_t i = 0; i < count && layout.colours + i < layout.samples; ++i) {
    if (kinds[i] == EXTRASAMPLE_ASSOCALPHA || kinds[i] == EXTRASAMPLE_UNASSALPHA) {
      layout.alpha = layout.colours + i;
      layout.associated_alpha = kinds[i] == EXTRASAMPLE_ASSOCALPHA;
      return;
    }
  }
  layout.alpha = layout.colours;
}

// A missing tag means top left. The range is checked here because transposed() and Oriented take
// any value from 5 up as swapping rows and columns.
uint16_t OrientationOf(TIFF* tiff) {
  uint16_t orientation = ORIENTATION_TOPLEFT;
  if (!TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation)) return ORIENTATION_TOPLEFT;
  if (orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT) {
    throw std::runtime_error("its orientation " + std::to_string(orientation) +
                             " does not exist (1 to 8 do)");
  }
  return orientation;
}

// The largest factor by which a compression can shrink data; none where it is not bounded.
std::optional<double> LargestRatio(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1.0;
    case COMPRESSION_PACKBITS:
      return 64.0;  // 128 equal bytes in 2
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      // Deflate's best case is a match of 258 bytes in 2 bits: 258 * 8 / 2 = 1032.
      return 1032.0;
    case COMPRESSION_LZW:
      return 4096.0 * 8.0 / 9.0;  // a code of at least 9 bits stands for at most 4096 bytes
    // With no known bound the caller leaves out its check altogether.
    default:
      return std::nullopt;
  }
}

// A header claiming more pixels than its strips can hold is refused before anything is
// allocated for them: the strips' sizes (within the file) against the image's bytes.
void CheckStripsCanHoldImage(TIFF* tiff, const TiffLayout& layout, uint64_t file_size) {
  const std::optional<double> ratio = LargestRatio(Field<uint16_t>(tiff, TIFFTAG_COMPRESSION));
  if (!ratio) return;
  uint64_t stored = 0;
  const tstrip_t strips = TIFFNumberOfStrips(tiff);
  for (tstrip_t strip = 0; strip < strips; ++strip) stored += TIFFGetStrileByteCount(tiff, strip);
  // The byte counts come from the header and may claim more than the file has. If the file's size
  // could not be found, file_size returned the largest integer and this line changes nothing.
  stored = std::min(stored, file_size);
  // Worked out in double so that the product cannot wrap. A 4000 x 3000 image of four 16-bit
  // samples needs 96,000,000 bytes, so under Deflate its strips must hold at least 93,024.
  const double needed =
      double(layout.width) * double(layout.height) * layout.samples * (layout.bits / 8);
  if (needed > double(stored) * *ratio) {
    char bytes[32];
    std::snprintf(bytes, sizeof bytes, "%.0f", needed);
    throw std::runtime_error("its " + std::to_string(stored) + " bytes of strips cannot hold the " +
                             bytes + " bytes of a " + std::to_string(layout.width) + " x " +
                             std::to_string(layout.height) + " image");
  }
}

// Checks the header and gathers the layout, throwing on anything the reader does not take. The
// order matters: CheckSampleKind needs the bits, and FindAlpha needs the samples and colours.
TiffLayout LayoutOf(TIFF* tiff, int32_t max_size) {
  TiffLayout layout;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height)) {
    throw std::runtime_error("the TIFF file has no image size");
  }
  CheckImageSize(layout.width, layout.height, max_size);
  if (TIFFIsTiled(tiff))
    throw std::runtime_error("tiled TIFF files are not supported (strips are)");
  // StoreLine finds all of a pixel's samples side by side in one line, which separate planes would
  // not give.
  if (Field<uint16_t>(tiff, TIFFTAG_PLANARCONFIG) != PLANARCONFIG_CONTIG) {
    throw std::runtime_error("TIFF files with separate colour planes are not supported");
  }
  layout.bits = Field<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE);
  layout.samples = Field<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL);
  const uint16_t format = Field<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT);
  CheckSampleKind(layout, format);
  layout.float_samples = format == SAMPLEFORMAT_IEEEFP;
  layout.colours = ColourChannels(tiff, layout.samples);
  FindAlpha(tiff, layout);
  layout.orientation = OrientationOf(tiff);
  return layout;
}

// Copied bytewise because the line is a plain byte buffer, which may not be read through a pointer
// to a wider type.
template <class Sample>
Sample SampleAt(const uint8_t* line, size_t index) {
  Sample value;
  std::memcpy(&value, line + index * sizeof(Sample), sizeof(Sample));
  return value;
}

// Spreads one stored line into RGBA: grey is repeated in all three colours, a missing alpha
// becomes full, and other extra samples are dropped. For grey with alpha, pixel 3 starts at sample
// 6, so its colour is sample 6 and its alpha sample 7.
template <class Sample>
void StoreLine(const uint8_t* line, const TiffLayout& layout, Sample* out) {
  const auto full = Sample(FullValueOf(layout.sample()));
  for (uint32_t x = 0; x < layout.width; ++x, out += 4) {
    const size_t first = size_t(x) * layout.samples;
    for (size_t c = 0; c < 3; ++c)
      out[c] = SampleAt<Sample>(line, first + (layout.colours == 3 ? c : 0));
    out[3] = layout.has_alpha() ? SampleAt<Sample>(line, first + size_t(layout.alpha)) : full;
  }
}

// Integer samples stay whole numbers of the file's units.
template <class Sample>
void Unpremultiply(std::vector<Sample>& rgba, double full) {
  // Divides each colour by its pixel's alpha as a share of `full`: with full at 1.0, a colour of
  // 0.25 under alpha 0.5 becomes 0.5. Pixels of zero alpha keep their stored colour, which avoids
  // dividing by zero.
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const double alpha = rgba[i + 3];
    if (alpha <= 0.0) continue;
    for (size_t c = 0; c < 3; ++c) {
      const double straight = rgba[i + c] * full / alpha;
      if constexpr (std::is_same_v<Sample, float>) {
        rgba[i + c] = float(straight);
      } else {
        rgba[i + c] = Sample(spumora::bridge::RescaleToInteger(straight, full, full, full));
      }
    }
  }
}

// Where stored pixel (x, y) is shown, for each orientation: which corner row 0 and column 0 of
// the file are at.
template <class Sample>
Image Oriented(const Image& stored, uint16_t orientation) {
  // Each stored pixel is copied to its shown place (sx, sy). With orientation 6 and a stored size
  // of 4 x 3, pixel (1, 0) goes to sx = 3 - 1 - 0 = 2, sy = 1. The metadata is not carried over;
  // ReadLines does that.
  const int32_t w = stored.width, h = stored.height;
  const bool transposed = orientation >= ORIENTATION_LEFTTOP;
  Image shown = Image::Blank(transposed ? h : w, transposed ? w : h, stored.sample());
  for (int32_t y = 0; y < h; ++y) {
    const Sample* from = stored.row<Sample>(y);
    for (int32_t x = 0; x < w; ++x) {
      int32_t sx = x, sy = y;
      switch (orientation) {
        case ORIENTATION_TOPRIGHT:
          sx = w - 1 - x;
          break;
        case ORIENTATION_BOTRIGHT:
          sx = w - 1 - x, sy = h - 1 - y;
          break;
        case ORIENTATION_BOTLEFT:
          sy = h - 1 - y;
          break;
        case ORIENTATION_LEFTTOP:
          sx = y, sy = x;
          break;
        case ORIENTATION_RIGHTTOP:
          sx = h - 1 - y, sy = x;
          break;
        case ORIENTATION_RIGHTBOT:
          sx = h - 1 - y, sy = w - 1 - x;
          break;
        case ORIENTATION_LEFTBOT:
          sx = y, sy = w - 1 - x;
          break;
        default:
          break;
      }
      std::memcpy(shown.row<Sample>(sy) + 4 * size_t(sx), from + 4 * size_t(x), 4 * sizeof(Sample));
    }
  }
  return shown;
}

// Sample must be the type layout.sample() names, and `line` must hold a whole scanline. Lines are
// read from the top down, because a compressed strip can only be decoded forwards.
template <class Sample>
Image ReadLines(TiffFile& file, const TiffLayout& layout, std::vector<uint8_t>& line) {
  Image image = Image::Blank(int32_t(layout.width), int32_t(layout.height), layout.sample());
  for (uint32_t y = 0; y < layout.height; ++y) {
    if (TIFFReadScanline(file.get(), line.data(), y, 0) < 0)
      file.Fail("the TIFF file could not be read");
    StoreLine(line.data(), layout, image.row<Sample>(int32_t(y)));
  }
  if (layout.associated_alpha) Unpremultiply(image.all<Sample>(), FullValueOf(layout.sample()));
  uint32_t icc_size = 0;
  void* icc = nullptr;
  // The profile's memory belongs to libtiff and goes when the file is closed, so its bytes are
  // copied.
  if (TIFFGetField(file.get(), TIFFTAG_ICCPROFILE, &icc_size, &icc) && icc && icc_size > 0) {
    auto metadata = std::make_shared<ImageMetadata>();
    const auto* bytes = static_cast<const uint8_t*>(icc);
    metadata->icc_profile.assign(bytes, bytes + icc_size);
    image.metadata = std::move(metadata);
  }
  if (layout.orientation == ORIENTATION_TOPLEFT) return image;
  Image shown = Oriented<Sample>(image, layout.orientation);
  shown.metadata = image.metadata;
  return shown;
}

tsize_t ReadMemory(thandle_t handle, tdata_t data, tsize_t size) {
  return tsize_t(static_cast<MemoryStream*>(handle)->Read(data, size_t(size)));
}

// An exception must not travel through libtiff's C code, so a failed write, such as one out of
// memory, is reported as -1 and comes back as a libtiff error.
tsize_t WriteMemory(thandle_t handle, tdata_t data, tsize_t size) {
  try {
    static_cast<MemoryStream*>(handle)->Write(data, size_t(size));
    return size;
  } catch (...) {
    return -1;
  }
}

// libtiff moves back to fill in offsets once it knows them. The offset is unsigned, so a backward
// move arrives as a wrapped number, and the addition wraps round to the right position.
toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
  auto* stream = static_cast<MemoryStream*>(handle);
  const uint64_t base = whence == SEEK_CUR   ? stream->position
                        : whence == SEEK_END ? stream->bytes.size()
                                             : 0;
  stream->position = base + offset;
  return stream->position;
}

// Nothing to close: the buffer belongs to EncodeTiff, which takes the bytes after the TIFF is
// closed.
int CloseMemory(thandle_t) { return 0; }
toff_t SizeOfMemory(thandle_t handle) { return static_cast<MemoryStream*>(handle)->bytes.size(); }
// Returning 0 says that the file cannot be mapped, so libtiff goes through the read function
// instead.
int MapNothing(thandle_t, tdata_t*, toff_t*) { return 0; }
void UnmapNothing(thandle_t, tdata_t, toff_t) {}

uint16_t CompressionTag(TiffCompression compression) {
  switch (compression) {
    case TiffCompression::kNone:
      return COMPRESSION_NONE;
    case TiffCompression::kLzw:
      return COMPRESSION_LZW;
    case TiffCompression::kDeflate:
      break;
  }
  return COMPRESSION_ADOBE_DEFLATE;
}

// Describes the output as interleaved RGBA with straight alpha, and must run before the first line
// is written. TIFFSetField takes variable arguments without checking their types, hence the
// explicit casts.
void SetWriteFields(TIFF* tiff, const RowSource& rows, const WriteOptions& options) {
  if (options.metadata && !options.metadata->icc_profile.empty()) {
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(options.metadata->icc_profile.size()),
                 options.metadata->icc_profile.data());
  }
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
  // Must come before the predictor, a tag libtiff only knows once a compression that uses it has
  // been chosen.
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, CompressionTag(options.tiff));
  // Integer samples compress far better as differences from their left neighbour; every reader
  // takes this predictor.
  if (options.tiff != TiffCompression::kNone && !floats)
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
  // Set last because libtiff's default strip size is worked out from the line's size, and so from
  // the width, samples and bits set above.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
}

size_t BytesPerSample(SampleType sample) {
  return sample == SampleType::kU8 ? 1 : sample == SampleType::kU16 ? 2 : 4;
}

}  // namespace

// Makes the same checks as ReadTiff but decodes no pixels. The size reported is the shown one, so
// it agrees with the image ReadTiff returns.
ImageHeader ReadTiffHeader(const std::filesystem::path& path, const ReadOptions& options) {
  TiffMessage message;
  TiffFile file(TIFFOpenExt(path.c_str(), "r", OpenOptions(&message).get()), message);
  const TiffLayout layout = LayoutOf(file.get(), options.max_size);
  std::error_code error;
  CheckStripsCanHoldImage(file.get(), layout, std::filesystem::file_size(path, error));
  ImageHeader header;
  header.width = int32_t(layout.shown_width());
  header.height = int32_t(layout.shown_height());
  header.sample = layout.sample();
  header.channels = ChannelsText(layout.colours == 3, layout.has_alpha());
  return header;
}

Image ReadTiff(const std::filesystem::path& path, const ReadOptions& options) {
  TiffMessage message;
  TiffFile file(TIFFOpenExt(path.c_str(), "r", OpenOptions(&message).get()), message);
  const TiffLayout layout = LayoutOf(file.get(), options.max_size);
  std::error_code error;
  CheckStripsCanHoldImage(file.get(), layout, std::filesystem::file_size(path, error));
  std::vector<uint8_t> line(size_t(TIFFScanlineSize64(file.get())));
  // StoreLine reads this many bytes without checking: 600 for a line of 100 RGB pixels at 16 bits.
  // A shorter buffer would be read past its end.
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

// Encodes into memory through the callbacks above. The stream and message are declared before the
// file because closing it, even while an exception unwinds, can still write to the one and report
// to the other.
std::vector<uint8_t> EncodeTiff(RowSource& rows, const WriteOptions& options) {
  MemoryStream stream;
  TiffMessage message;
  TiffFile file(
      TIFFClientOpenExt("memory", "w", &stream, ReadMemory, WriteMemory, SeekMemory, CloseMemory,
                        SizeOfMemory, MapNothing, UnmapNothing, OpenOptions(&message).get()),
      message);
  SetWriteFields(file.get(), rows, options);
  // libtiff may change a line while it writes it, so it gets a copy.
  std::vector<uint8_t> line(size_t(rows.width) * 4 * BytesPerSample(rows.sample));
  for (int32_t y = 0; y < rows.height; ++y) {
    std::memcpy(line.data(), rows.Row(y), line.size());
    if (TIFFWriteScanline(file.get(), line.data(), uint32_t(y), 0) < 0)
      file.Fail("the TIFF file could not be written");
  }
  // The bytes are complete only after this, as the last strip and the directory may still be
  // pending. The destructor would close the file too late and hide a failure.
  file.Finish();
  return std::move(stream.bytes);
}

const StillCodec kTiffCodec = {
    .format = ImageFormat::kTiff,
    .name = "TIFF",
    .extensions = {".tif", ".tiff"},
    .read_header = ReadTiffHeader,
    .read = ReadTiff,
    .encode = EncodeTiff,
    .holds_icc_profile = true,
};

}  // namespace imageio::detail
