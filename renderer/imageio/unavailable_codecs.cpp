// What this build has no library for: every use says so.
#include <stdexcept>
#include <string>

#include "renderer/imageio/codecs.h"

namespace imageio::detail {
namespace {

// Being [[noreturn]], it lets the functions below that promise a value end without a return
// statement. "EXR" gives "EXR files are not supported in this build".
[[noreturn]] void NotInThisBuild(const char* format) {
  throw std::runtime_error(std::string(format) + " files are not supported in this build");
}

}  // namespace

ImageHeader ReadExrHeader(const std::filesystem::path&, const ReadOptions&) {
  NotInThisBuild("EXR");
}
ImageHeader ReadTiffHeader(const std::filesystem::path&, const ReadOptions&) {
  NotInThisBuild("TIFF");
}
Image ReadExr(const std::filesystem::path&, const ReadOptions&) { NotInThisBuild("EXR"); }
Image ReadTiff(const std::filesystem::path&, const ReadOptions&) { NotInThisBuild("TIFF"); }
// Accepted without an error, unlike the reads and the encoder: a caller may set a thread count
// whether or not an EXR file follows.
void SetExrThreads(int) {}
std::vector<uint8_t> EncodeExr(RowSource&, const WriteOptions&) { NotInThisBuild("EXR"); }

}  // namespace imageio::detail
