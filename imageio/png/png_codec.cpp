// PNG through libpng. libpng reports errors by longjmp, so every libpng call runs inside a small
// guarded function whose frame holds only trivially destructible values; C++ objects live outside.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "imageio/codec_registry.h"
#include "imageio/codecs.h"
#include "imageio/file_bytes.h"
#include "imageio/png/png_structure.h"

namespace imageio::detail {
namespace {

// What the callbacks share with the decoder: libpng gets it both as its error pointer and as its
// read pointer. The message is a fixed array, so an error can be recorded without allocating just
// before the jump.
struct PngState {
  char message[200] = "";
  const std::vector<uint8_t>* input = nullptr;
  size_t position = 0;
};

void SetMessage(PngState* state, const char* message) {
  std::strncpy(state->message, message, sizeof state->message - 1);
  // strncpy leaves no terminator when the text fills the space it is given.
  state->message[sizeof state->message - 1] = '\0';
}

// Copies the text before jumping, since it may lie in a stack frame that the jump discards.
// Control resumes at the setjmp of the guarded function that is running, which then returns false.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  SetMessage(static_cast<PngState*>(png_get_error_ptr(png)), message);
  png_longjmp(png, 1);
}

// Drops warnings so that decoding goes on quietly; passing null instead would select libpng's
// default handler.
void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  // The position never passes the input's size, so this subtraction cannot wrap, whereas adding
  // length to the position might. png_error does not return, so the copy runs only when enough
  // bytes remain.
  if (state->input->size() - state->position < length) png_error(png, "the file is truncated");
  std::memcpy(data, state->input->data() + state->position, length);
  state->position += length;
}

// Owns libpng's two read structures and frees them together. It keeps the state's address inside
// libpng, so the state must outlive it; DecodePng declares the state first for that reason.
class PngReadStruct {
 public:
  explicit PngReadStruct(PngState* state)
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, state, OnPngError, OnPngWarning)),
        info_(png_ ? png_create_info_struct(png_) : nullptr) {
    // A constructor that throws gets no destructor call, so a png_ created without its info is
    // freed here.
    if (!info_) {
      if (png_) png_destroy_read_struct(&png_, nullptr, nullptr);
      throw std::bad_alloc();
    }
  }
  PngReadStruct(const PngReadStruct&) = delete;
  PngReadStruct& operator=(const PngReadStruct&) = delete;
  ~PngReadStruct() { png_destroy_read_struct(&png_, &info_, nullptr); }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  // Declared before info_ because members are initialised in this order and info_ is created from
  // png_.
  png_structp png_;
  png_infop info_;
};

struct PngLayout {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int channels = 0;
};

// Every layout becomes RGBA of 8 or 16 bits: palettes and grey expanded, alpha added where the
// file has none (opaque), transparency chunks turned into alpha.
void RequestRgba(png_structp png, png_infop info) {
  const int colour = png_get_color_type(png, info);
  const bool has_transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (has_transparency) png_set_tRNS_to_alpha(png);
  // Palette images carry the colour bit too, so this catches only grey, with or without alpha.
  if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  if (!(colour & PNG_COLOR_MASK_ALPHA) && !has_transparency)
    png_set_add_alpha(png, 0xffff, PNG_FILLER_AFTER);
  // The pass count it returns is not needed, because png_read_image runs the passes itself.
  png_set_interlace_handling(png);
  // 16-bit samples arrive in the machine's order, straight into the image's uint16_t.
  if (png_get_bit_depth(png, info) == 16) png_set_swap(png);
}

bool ReadHeaderGuarded(png_structp png, png_infop info, PngLayout* layout) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  RequestRgba(png, info);
  // Applies the requested transformations to info, so the getters below describe the rows to be
  // delivered, not those stored: a 1-bit palette image now reports 8 bits and 4 channels.
  png_read_update_info(png, info);
  layout->width = png_get_image_width(png, info);
  layout->height = png_get_image_height(png, info);
  layout->bit_depth = png_get_bit_depth(png, info);
  layout->channels = png_get_channels(png, info);
  return true;
}

bool ReadRowsGuarded(png_structp png, png_infop info, png_bytepp rows) {
  // Set again here because the jump target made in ReadHeaderGuarded died when that function
  // returned.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  // Reads on to the end of the file, so an error after the last row still fails the image.
  png_read_end(png, info);
  return true;
}

// The file's structure has been checked, so what libpng still finds is in the compressed data,
// said as the stb build says it.
[[noreturn]] void FailDecoding(const PngState& state) {
  // The message text is all that survives the jump, so it decides which exception is thrown.
  if (std::strcmp(state.message, "out of memory") == 0) throw std::bad_alloc();
  const bool too_short = std::strcmp(state.message, "Not enough image data") == 0;
  throw std::runtime_error(too_short ? kPngDataTooShort : kPngDataCorrupt);
}

// The pointers lead into the image's own pixels, so the image must keep its storage until the rows
// are read. Sample must match the type the image was made with.
template <class Sample>
std::vector<png_bytep> RowPointers(Image& image) {
  std::vector<png_bytep> rows(size_t(image.height));
  for (int32_t y = 0; y < image.height; ++y)
    rows[size_t(y)] = reinterpret_cast<png_bytep>(image.row<Sample>(y));
  return rows;
}

}  // namespace

ImageHeader ReadPngHeader(const std::filesystem::path& path, const ReadOptions& options) {
  return ImageHeaderOf(ReadPngChunks(path), options);
}

Image ReadPng(const std::filesystem::path& path, const ReadOptions& options) {
  return DecodePng(ReadWholeFile(path), options);
}

Image DecodePng(const std::vector<uint8_t>& bytes, const ReadOptions& options) {
  const PngHeader structure = CheckPngStructure(bytes);
  // Called only for its exceptions: an oversized image, or one its data cannot fill, is refused
  // before libpng starts.
  ImageHeaderOf(structure, options);

  PngState state;
  state.input = &bytes;
  PngReadStruct reader(&state);
  png_set_read_fn(reader.png(), &state, ReadFromMemory);
  PngLayout layout;
  if (!ReadHeaderGuarded(reader.png(), reader.info(), &layout))
    throw std::runtime_error(state.message);
  // The rows allocated below hold four samples of 8 or 16 bits per pixel; another layout would not
  // match the length libpng writes.
  if (layout.channels != 4 || (layout.bit_depth != 8 && layout.bit_depth != 16)) {
    throw std::runtime_error("unsupported PNG layout");
  }

  const bool deep = layout.bit_depth == 16;
  Image image = Image::Blank(int32_t(layout.width), int32_t(layout.height),
                             deep ? SampleType::kU16 : SampleType::kU8);
  std::vector<png_bytep> rows = deep ? RowPointers<uint16_t>(image) : RowPointers<uint8_t>(image);
  if (!ReadRowsGuarded(reader.png(), reader.info(), rows.data())) FailDecoding(state);
  image.metadata = PngMetadata(structure);
  return image;
}

}  // namespace imageio::detail
