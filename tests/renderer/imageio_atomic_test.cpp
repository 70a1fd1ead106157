// Output files appear whole or not at all: a failed write leaves the target as it was and no
// temporary behind, and every failure names the target and the system's reason.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "imageio/atomic_write.h"
#include "imageio/image_io.h"
#include "tests/renderer/crafted_files.h"
#include "tests/renderer/temp_folder.h"

namespace imageio {
namespace {

using Names = std::vector<std::string>;

// Samples climb by one from `level` and wrap at 256, so sample 0 tells which picture a file holds.
// With four samples to a pixel, a size of 4 gives 64 samples, running from 9 to 72 for a level of
// 9.
Image Picture(int32_t size, float level) {
  Image image = Image::Blank(size, size, SampleType::kU8);
  std::vector<uint8_t>& samples = image.all<uint8_t>();
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(int(level + float(i)) % 256);
  return image;
}

// An empty result means the write succeeded, which then fails the callers' searches for words in
// the message. Only ImageWriteError is caught; an exception of another type escapes and fails the
// test.
std::string WriteFailure(const std::filesystem::path& path, const Image& image) {
  try {
    WriteImage(path, image);
  } catch (const ImageWriteError& error) {
    return error.what();
  }
  return "";
}

TEST(AtomicWriteTest, ReplacesTheTargetAndLeavesNoTemporary) {
  spumora_test::TempFolder folder;
  for (const char* name : {"a.png", "a.tif", "a.exr"}) {
    WriteImage(folder / name, Picture(8, 1));
    // The second picture differs from the first in sample 0, 100 against 1, so a target left
    // unreplaced shows up when it is read back.
    WriteImage(folder / name, Picture(8, 100));
    const Image image = ReadImage(folder / name);
    // Dividing by the full value and multiplying by 255 puts every format back on the 8-bit scale,
    // whatever sample type the reader returns.
    EXPECT_NEAR(image.value(0) / FullValueOf(image.sample()) * 255.0, 100.0, 1e-3) << name;
  }
  Names names = folder.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"a.exr", "a.png", "a.tif"}));
}

TEST(AtomicWriteTest, CreatesMissingFolders) {
  spumora_test::TempFolder folder;
  WriteImage(folder / "renders/shot 1/frame.png", Picture(4, 0));
  EXPECT_EQ(ReadImage(folder / "renders/shot 1/frame.png").width, 4);
}

TEST(AtomicWriteTest, TemporariesLieBesideTheTargetUnderDistinctHiddenNames) {
  const std::filesystem::path target = "out/renders/x_0001.png";
  const std::filesystem::path first = detail::TemporaryPathFor(target);
  const std::filesystem::path second = detail::TemporaryPathFor(target);
  EXPECT_EQ(first.parent_path(), target.parent_path());
  // rfind with position 0 can match only at the start, so this checks a prefix. The process id
  // keeps two programs writing the same target apart, and what follows it must differ between
  // calls within one process.
  EXPECT_EQ(first.filename().string().rfind(".x_0001.png.tmp-" + std::to_string(getpid()) + "-", 0),
            0u)
      << first;
  EXPECT_NE(first, second);
}

// Renaming over a folder or a device would replace it rather than write into it.
TEST(AtomicWriteTest, RefusesTargetsThatAreNotRegularFiles) {
  spumora_test::TempFolder folder;
  std::filesystem::create_directory(folder / "folder.png");
  // Opening a pipe for writing blocks until a reader appears, so a writer that opened this one
  // instead of refusing it would hang the test.
  ASSERT_EQ(mkfifo((folder / "pipe.png").c_str(), 0600), 0);
  for (const char* name : {"folder.png", "pipe.png"}) {
    const std::string message = WriteFailure(folder / name, Picture(4, 0));
    EXPECT_NE(message.find((folder / name).string()), std::string::npos) << message;
    EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder / "folder.png"));
  EXPECT_TRUE(std::filesystem::is_fifo(folder / "pipe.png"));
  EXPECT_EQ(folder.Names().size(), 2u);
}

TEST(AtomicWriteTest, UnwritablePlacesUnknownTypesAndBrokenImagesAreReportedWithTheTarget) {
  spumora_test::TempFolder folder;
  // A regular file stands where a folder is needed, which stops even root, whom permissions would
  // not.
  spumora_test::WriteBytes(folder / "file", {1});
  Image short_of_samples = Picture(4, 0);
  // One sample fewer than 4 x 4 x 4 = 64, hence the "63 samples" expected below.
  short_of_samples.all<uint8_t>().pop_back();
  const struct {
    std::filesystem::path path;
    Image image;
    std::string words;
  } cases[] = {
      {folder / "file/inside.png", Picture(4, 0), "cannot create the folder"},
      {"/proc/self/spumora-test.png", Picture(4, 0), "cannot write"},
      {folder / "new/picture.jpg", Picture(4, 0), "unknown image type"},
      {folder / "new/empty.png", Image{}, "no pixels"},
      {folder / "new/short.tif", short_of_samples, "63 samples"},
  };
  for (const auto& c : cases) {
    const std::string message = WriteFailure(c.path, c.image);
    EXPECT_NE(message.find("'" + c.path.string() + "'"), std::string::npos) << message;
    EXPECT_NE(message.find(c.words), std::string::npos) << message;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "new"))
      << "a folder was made for a file that was never written";
}

// The device is always full: a write that only reaches it when the buffer is flushed, and one
// that reaches it at once, must both fail with the device's reason.
TEST(AtomicWriteTest, AFullDeviceIsReported) {
  for (const size_t size : {size_t(10), size_t(1) << 20}) {
    const std::vector<uint8_t> bytes(size, 7);
    try {
      // Called directly because WriteImage refuses a target that is not a regular file, as a
      // device is.
      detail::WriteWholeFile("/dev/full", bytes);
      ADD_FAILURE() << size << " bytes written to a full device";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code().value(), ENOSPC) << size;
      EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos)
          << error.what();
    }
  }
}

// A file size limit makes the disk "full" part way through the temporary.
class FileSizeLimit {
 public:
  // The limit holds for the whole process, so keep the object's scope short. SIGXFSZ would by
  // default kill the process; ignored, it lets the write fail with EFBIG instead. Only the soft
  // limit is lowered, since an unprivileged process could not raise the hard one again.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  // The limit is lifted before the handler returns, so the signal's old action is never in force
  // under the low limit.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit saved_{};
  void (*previous_handler_)(int) = nullptr;
};

TEST(AtomicWriteTest, AWriteThatRunsOutOfSpaceLeavesTheOldFrameAndNoTemporary) {
  spumora_test::TempFolder folder;
  for (const char* name : {"frame.png", "frame.tif", "frame.exr"}) {
    WriteImage(folder / name, Picture(4, 9));
    const spumora_test::Bytes before = spumora_test::ReadBytes(folder / name);
    std::string message;
    {
      // The old frame's size plus 512 bytes leaves too little room for 512 x 512 x 4 = 1048576
      // samples. The block ends before the checks, so they run without the limit.
      const FileSizeLimit limit(before.size() + 512);
      message = WriteFailure(folder / name, Picture(512, 0));
    }
    EXPECT_NE(message.find(std::string("'") + (folder / name).string() + "'"), std::string::npos)
        << message;
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    EXPECT_EQ(spumora_test::ReadBytes(folder / name), before) << name;
  }
  EXPECT_EQ(folder.Names().size(), 3u);
}

TEST(AtomicWriteTest, FramesWrittenOnManyThreadsAllArriveWhole) {
  spumora_test::TempFolder folder;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // `t` is copied because the loop goes on changing it; `folder` can be a reference because the
    // threads are joined before it goes.
    threads.emplace_back([&folder, t] {
      for (int i = 0; i < 4; ++i) {
        WriteImage(folder / ("f" + std::to_string(t * 4 + i) + ".png"), Picture(16, float(t)));
        // All eight threads replace this one target at once. Any of them may come last, so the
        // check below relies only on the width they share.
        WriteImage(folder / "shared.png", Picture(16, float(t)));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Names run from f0 to f31, as 7 * 4 + 3 = 31, and shared.png makes 33; a leftover temporary
  // would raise the count.
  EXPECT_EQ(folder.Names().size(), 33u);
  EXPECT_EQ(ReadImage(folder / "shared.png").width, 16);
  for (int f = 0; f < 32; ++f)
    EXPECT_EQ(ReadImage(folder / ("f" + std::to_string(f) + ".png")).width, 16);
}

}  // namespace
}  // namespace imageio
