// The format codecs behind image_io.h. Readers and encoders throw std::runtime_error with the
// reason alone; ReadImage and WriteImage add the path. Encoders produce the whole file in memory
// so that one careful writer puts every format on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "imageio/image_io.h"

namespace imageio::detail {

// What an encoder writes: rows of straight RGBA in the file's sample type, each handed over when
// the encoder asks for it, in order from the top. A source may convert each row as it is asked
// for, so nothing but the encoder's own state holds more than a row.
class RowSource {
 public:
  RowSource(int32_t row_width, int32_t row_count, SampleType row_sample)
      : width(row_width), height(row_count), sample(row_sample) {}
  virtual ~RowSource() = default;
  // 4 x width samples of `sample`'s type, valid until the next call.
  virtual const void* Row(int32_t y) = 0;

  const int32_t width;
  const int32_t height;
  const SampleType sample;
};

// PNG holds no float samples: float rows are written as 16 bits, clamped to 0..1.
class FloatRowsAs16Bits : public RowSource {
 public:
  explicit FloatRowsAs16Bits(RowSource& floats);
  // Never throws: encoders ask for rows between calls into C libraries.
  const void* Row(int32_t y) override;

 private:
  RowSource& floats_;
  std::vector<uint16_t> row_;
};

ImageHeader ReadPngHeader(const std::filesystem::path& path, const ReadOptions& options);
ImageHeader ReadExrHeader(const std::filesystem::path& path, const ReadOptions& options);
ImageHeader ReadTiffHeader(const std::filesystem::path& path, const ReadOptions& options);
// "RGB" or "grey", with " and alpha" or "A" as the usual names say it.
std::string ChannelsText(bool colour, bool alpha);

Image ReadPng(const std::filesystem::path& path, const ReadOptions& options);
// A whole PNG file held in memory, as ReadPng reads it.
Image DecodePng(const std::vector<uint8_t>& bytes, const ReadOptions& options);
Image ReadExr(const std::filesystem::path& path, const ReadOptions& options);
Image ReadTiff(const std::filesystem::path& path, const ReadOptions& options);

std::vector<uint8_t> EncodePng(RowSource& rows, const WriteOptions& options);
std::vector<uint8_t> EncodeExr(RowSource& rows, const WriteOptions& options);
std::vector<uint8_t> EncodeTiff(RowSource& rows, const WriteOptions& options);

// OpenEXR's global thread pool: no threads for 1 (the caller does the work), else `threads`.
void SetExrThreads(int threads);

// The whole file of `format` in memory. Throws as the encoders do.
std::vector<uint8_t> EncodeRows(ImageFormat format, RowSource& rows, const WriteOptions& options);

// Encodes by the path's extension and puts the file on disk as WriteImage does. Throws
// ImageWriteError naming the path.
void WriteRows(const std::filesystem::path& path, RowSource& rows, const WriteOptions& options);

}  // namespace imageio::detail
