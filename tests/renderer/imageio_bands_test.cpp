// A frame's deflate in bands that idle threads may take (imageio/shared_bands.h): every band runs
// once whoever takes it, a band's failure reaches the thread that owns it, and a PNG of several
// bands has the same bytes with helpers as without and reads back as written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "imageio/image_io.h"
#include "imageio/shared_bands.h"
#include "tests/renderer/crafted_files.h"
#include "tests/renderer/temp_folder.h"

namespace imageio {
namespace {

// Threads inside HelpWithBands for the life of the object.
class Helpers {
 public:
  explicit Helpers(int count) {
    for (int i = 0; i < count; ++i)
      threads_.emplace_back([this] { HelpWithBands([this] { return !stop_.load(); }); });
  }
  ~Helpers() {
    stop_.store(true);
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

TEST(SharedBands, EveryBandRunsOnceWithAndWithoutHelpers) {
  for (const int helpers : {0, 3}) {
    SCOPED_TRACE(helpers);
    const Helpers running(helpers);
    std::vector<std::atomic<int>> runs(97);
    std::atomic<int> other_threads{0};
    const std::thread::id owner = std::this_thread::get_id();
    RunBands(runs.size(), [&](size_t i) {
      if (std::this_thread::get_id() != owner) ++other_threads;
      ++runs[i];
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    for (const std::atomic<int>& count : runs) EXPECT_EQ(count.load(), 1);
    if (helpers == 0) {
      EXPECT_EQ(other_threads.load(), 0);
    }
  }
}

TEST(SharedBands, ABandsFailureReachesItsOwnerAfterTheOtherBands) {
  const Helpers running(2);
  std::atomic<int> ran{0};
  EXPECT_THROW(RunBands(20,
                        [&](size_t i) {
                          ++ran;
                          if (i == 3) throw std::runtime_error("band 3");
                        }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 20);
}

// An owner that stops before finishing (an exception on its way) leaves no band running on
// another thread once its Bands is gone, and the bands it never offered do not run.
TEST(SharedBands, AnUnfinishedSetWaitsForTheBandsTakenAndDropsTheRest) {
  const Helpers running(3);
  std::vector<std::atomic<int>> runs(8);
  std::atomic<int> running_now{0};
  {
    Bands bands(runs.size(), [&](size_t i) {
      ++running_now;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ++runs[i];
      --running_now;
    });
    for (int i = 0; i < 4; ++i) bands.Offer();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(running_now.load(), 0);
  for (size_t i = 4; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 0) << i;
  for (size_t i = 0; i < 4; ++i) EXPECT_LE(runs[i].load(), 1) << i;
}

// Noise over gradients: rows that compress to very different sizes, across several bands.
Image BandedImage(SampleType sample) {
  Image image = Image::Blank(640, 480, sample);
  uint32_t state = 12345;
  std::visit(
      [&](auto& samples) {
        for (size_t i = 0; i < samples.size(); ++i) {
          state = state * 1664525u + 1013904223u;
          const size_t y = i / (640 * 4);
          const uint32_t value = y % 96 < 32 ? state >> 16 : uint32_t(i % 4093) * 16;
          samples[i] = static_cast<std::decay_t<decltype(samples[0])>>(
              sample == SampleType::kU8 ? value & 0xff : value & 0xffff);
        }
      },
      image.samples);
  return image;
}

TEST(SharedBands, APngOfSeveralBandsIsTheSameWithHelpersAndReadsBack) {
  spumora_test::TempFolder folder;
  for (const SampleType sample : {SampleType::kU8, SampleType::kU16}) {
    SCOPED_TRACE(int(sample));
    const Image image = BandedImage(sample);
    WriteImage(folder / "alone.png", image);
    {
      const Helpers running(3);
      WriteImage(folder / "helped.png", image);
    }
    EXPECT_EQ(spumora_test::ReadBytes(folder / "alone.png"),
              spumora_test::ReadBytes(folder / "helped.png"));
    const Image read = ReadImage(folder / "helped.png");
    EXPECT_EQ(read.samples, image.samples);
  }
}

}  // namespace
}  // namespace imageio
