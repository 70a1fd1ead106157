// Input files made to hurt, of each format the renderer reads: corrupt, cut short, empty, with
// headers that lie about their size or declare sizes no memory could hold. Each one ends the run
// with status 3 and a message naming the file, and nothing is written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "tests/renderer/crafted_files.h"
#include "tests/renderer/hostile_support.h"
#include "tests/renderer/image_samples.h"

namespace spumora_test {
namespace {

constexpr uint32_t kLargestAllowed = 30000;  // the default limit on a side
constexpr rlim_t kSmallAddressSpace = rlim_t{1} << 30;

Bytes ValidFile(const std::string& extension, imageio::SampleType sample) {
  TempFolder folder;
  imageio::Image image = imageio::Image::Blank(24, 16, sample);
  for (size_t i = 0; i < image.sample_count(); ++i) {
    spumora_test::SetSample(image, i, float(imageio::FullValueOf(sample) * double(i % 13) / 12.0));
  }
  imageio::WriteImage(folder / ("valid" + extension), image);
  return ReadBytes(folder / ("valid" + extension));
}

Bytes Truncated(Bytes bytes) {
  bytes.resize(bytes.size() / 2);
  return bytes;
}

// The signature kept, everything after it scrambled.
Bytes Corrupted(Bytes bytes) {
  for (size_t i = 8; i < bytes.size(); ++i) bytes[i] = uint8_t(bytes[i] * 113 + i);
  return bytes;
}

ExrBox Box(int64_t width, int64_t height) {
  return ExrBox{0, 0, int32_t(width - 1), int32_t(height - 1)};
}

Bytes ExrHeader(ExrBox data) {
  return CraftExr(
      {"A", "B", "G", "R"}, data, data, [](size_t, int32_t, int32_t) { return 0.5f; }, false);
}

// A file of the fuzzers' seed corpus, without the byte that picks the fuzz target's reader.
Bytes FuzzCorpusFile(const std::string& name) {
  Bytes bytes = ReadBytes(std::filesystem::path(SPUMORA_SOURCE_DIR) / "fuzz/corpus" / name);
  if (!bytes.empty()) bytes.erase(bytes.begin());
  return bytes;
}

// Sanitizer builds cannot run in a small address space. A header beyond the limit runs in one
// where it can, to show that nothing was allocated for it; a lying header within the limit makes
// the reader allocate what the header claims, so it runs only there.
enum class AddressSpace { kAny, kSmallWherePossible, kSmallOnly };

struct HostileFile {
  std::string name;  // the input's file name, whose extension picks the reader
  std::function<Bytes()> bytes;
  AddressSpace space;
  std::string words;  // besides the file's name, in the message
};

std::vector<HostileFile> HostileFiles() {
  using imageio::SampleType;
  const uint32_t huge = kLargestAllowed;
  return {
      {"empty.png", [] { return Bytes{}; }, AddressSpace::kAny, ""},
      {"empty.exr", [] { return Bytes{}; }, AddressSpace::kAny, ""},
      {"empty.tif", [] { return Bytes{}; }, AddressSpace::kAny, ""},
      {"corrupt.png", [] { return Corrupted(ValidFile(".png", SampleType::kU16)); },
       AddressSpace::kAny, ""},
      {"corrupt.exr", [] { return Corrupted(ValidFile(".exr", SampleType::kF32)); },
       AddressSpace::kAny, ""},
      {"corrupt.tif", [] { return Corrupted(ValidFile(".tif", SampleType::kU8)); },
       AddressSpace::kAny, ""},
      {"truncated.exr", [] { return Truncated(ValidFile(".exr", SampleType::kF32)); },
       AddressSpace::kAny, ""},
      {"truncated.tif", [] { return Truncated(ValidFile(".tif", SampleType::kU16)); },
       AddressSpace::kAny, ""},
      {"zero-wide.exr",
       [] {
         return ExrHeader(ExrBox{0, 0, -1, 7});
       },
       AddressSpace::kAny, ""},
      {"zero-high.tif", [] { return CraftTiffHeader(9, 0, Bytes(16, 0)); }, AddressSpace::kAny, ""},
      {"pixels-missing.png", [] { return CraftPng(64, 64, 8, 2, {}, {}, false); },
       AddressSpace::kAny, ""},
      {"pixels-missing.exr", [] { return ExrHeader(Box(64, 64)); }, AddressSpace::kAny, ""},
      {"pixels-missing.tif", [] { return CraftTiffHeader(64, 64, Bytes(3, 0x80)); },
       AddressSpace::kAny, ""},
      {"window-beyond-int32.exr",
       [] {
         return ExrHeader(ExrBox{INT32_MIN, 0, INT32_MAX, 0});
       },
       AddressSpace::kAny, ""},
      {"widest-tiff.tif", [] { return CraftTiffHeader(UINT32_MAX, 1, Bytes(16, 0)); },
       AddressSpace::kSmallWherePossible, "larger than the limit"},
      {"beyond-limit.png", [] { return CraftPng(999999, 999999, 8, 6, {}); },
       AddressSpace::kSmallWherePossible, "larger than the limit"},
      {"beyond-limit.exr", [] { return ExrHeader(Box(huge + 1, huge + 1)); },
       AddressSpace::kSmallWherePossible, "larger than the limit"},
      {"lying-at-limit.png",
       [] {
         return CraftPng(huge, huge, 16, 6, {{0, 0, 0, 0}});
       },
       AddressSpace::kSmallWherePossible, "cannot hold"},
      {"lying-at-limit.tif", [] { return CraftTiffHeader(huge, huge, Bytes(3, 0x80)); },
       AddressSpace::kSmallWherePossible, "cannot hold"},
      {"lying-at-limit.exr", [] { return ExrHeader(Box(huge, huge)); },
       AddressSpace::kSmallWherePossible, "cannot hold"},
      // Found by the fuzzer: OpenEXR's two parsers read this header's data window differently,
      // and the one that reads the pixels sized its buffers by 16773122 x 2 pixels.
      {"data-window-of-size-0.exr", [] { return FuzzCorpusFile("image/exr_data_window_size_0"); },
       AddressSpace::kSmallWherePossible, "dataWindow"},
      // Found by the fuzzer: a stream FFmpeg has no type for, which the stream list named with a
      // null string.
      {"stream-of-unknown-type.avi",
       [] { return FuzzCorpusFile("clip/avi_stream_of_unknown_type"); }, AddressSpace::kAny, ""},
  };
}

TEST(HostileFiles, EachIsRefusedWithStatusThreeAndNothingWritten) {
  for (const HostileFile& file : HostileFiles()) {
    SCOPED_TRACE(file.name);
    if (file.space == AddressSpace::kSmallOnly && kSanitized) continue;
    TempFolder folder;
    WriteBytes(folder / file.name, file.bytes());
    ChildLimits limits;
    if (file.space != AddressSpace::kAny && !kSanitized) limits.address_space = kSmallAddressSpace;
    const Outcome outcome = RunLimited({"--quiet", "-i", (folder / file.name).string(), "-o",
                                        (folder / "out/f_#.png").string(), "-f", "0-2"},
                                       limits);
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_NE(outcome.err.find("cannot read"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(file.name), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(file.words), std::string::npos) << outcome.err;
    EXPECT_EQ(NamesBelow(folder.path()), std::vector<std::string>{file.name});
  }
}

// A header that claims more pixels than its file can hold is refused from the header and the file's
// size, before any memory is set aside for the pixels: the whole program stays within a few
// megabytes of what it needs to start, as a still and as a sequence's frame.
TEST(HostileFiles, AHeaderClaimingMoreThanItsFileHoldsCostsNoMemory) {
  const uint32_t huge = kLargestAllowed;
  const struct {
    std::string name;
    Bytes bytes;
    std::string words;
  } cases[] = {
      {"p.png", CraftPng(huge, huge, 16, 6, {{0, 0, 0, 0}}),
       "bytes of image data cannot hold the 7200000000 bytes of a 30000 x 30000 image"},
      {"p.tif", CraftTiffHeader(huge, huge, Bytes(3, 0x80)),
       "bytes of strips cannot hold the 2700000000 bytes of a 30000 x 30000 image"},
      {"p.exr", ExrHeader(Box(huge, huge)),
       "bytes cannot hold the 14400000000 bytes of pixels its header declares"},
  };
  TempFolder baseline_folder;
  const Outcome baseline =
      RunRenderer({"--quiet", "--card", "16x16", "-o", (baseline_folder / "card.png").string()});
  ASSERT_EQ(baseline.status, 0) << baseline.err;
  for (const auto& c : cases) {
    for (const std::string input : {"p", "p_#"}) {
      SCOPED_TRACE(c.name + " as " + input);
      TempFolder folder;
      const std::string extension = c.name.substr(1);
      WriteBytes(folder / ("p" + extension), c.bytes);
      WriteBytes(folder / ("p_0" + extension), c.bytes);
      const Outcome outcome = RunRenderer({"--quiet", "-i", (folder / (input + extension)).string(),
                                           "-o", (folder / "out.png").string()});
      EXPECT_EQ(outcome.status, 3) << outcome.err;
      EXPECT_NE(outcome.err.find(c.words), std::string::npos) << outcome.err;
      EXPECT_LT(outcome.peak_kilobytes, baseline.peak_kilobytes + 8 * 1024)
          << "peak resident size in kB, against " << baseline.peak_kilobytes << " for a 16x16 card";
    }
  }
}

}  // namespace
}  // namespace spumora_test
