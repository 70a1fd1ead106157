// Pixels between files and worlds: each file value lands on the depth's scale as
// round(v x FULL / M), and comes back as round(v x M / FULL).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bridge/sample_scale.h"
#include "imageio/image_world.h"
#include "tests/renderer/image_samples.h"
#include "tests/renderer/world_probe.h"

namespace imageio {
namespace {

using minihost::Depth;
using spumora_test::ChannelAt;
using spumora_test::SetChannel;

// Checks the conversion of samples between file scales and world scales in both directions. Tables
// of single-pixel cases feed ImageToWorld and WorldToImage and pin the exact result, including
// values beyond the range and NaN. Further tests look at where channels land, and send whole
// ranges of integer levels out and back. The last two go beneath images and worlds to the
// arithmetic itself, comparing Rescale and RoundClamped with a formula worked in double.
Image OnePixel(SampleType sample, float red, float green, float blue, float alpha) {
  Image image = Image::Blank(1, 1, sample);
  const float values[4] = {red, green, blue, alpha};
  for (size_t c = 0; c < 4; ++c) spumora_test::SetSample(image, c, values[c]);
  return image;
}

TEST(ImageToWorldTest, ScalesFileValuesToEachDepth) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Several cases sit close to a rounding boundary: 8-bit 1 gives 32768 / 255 = 128.502, so 129 at
  // 16 bits, while 16-bit samples 128 and 129 give 0.498 and 0.502 at 8 bits and so part into 0
  // and 1.
  const struct {
    SampleType sample;
    float value;
    Depth depth;
    double expected;
  } cases[] = {
      {SampleType::kU8, 255, Depth::k8, 255},
      {SampleType::kU8, 1, Depth::k8, 1},
      {SampleType::kU8, 128, Depth::k16, 16448},
      {SampleType::kU8, 1, Depth::k16, 129},
      {SampleType::kU8, 255, Depth::k16, 32768},
      {SampleType::kU8, 51, Depth::k32, 0.2f},
      {SampleType::kU16, 65535, Depth::k16, 32768},
      {SampleType::kU16, 32767, Depth::k16, 16384},
      {SampleType::kU16, 65535, Depth::k8, 255},
      {SampleType::kU16, 128, Depth::k8, 0},
      {SampleType::kU16, 129, Depth::k8, 1},
      {SampleType::kU16, 32768, Depth::k32, float(32768.0 / 65535.0)},
      {SampleType::kF32, 0.5f, Depth::k8, 128},
      {SampleType::kF32, 0.5f, Depth::k16, 16384},
      {SampleType::kF32, 0.5f, Depth::k32, 0.5},
      {SampleType::kF32, 1.5f, Depth::k8, 255},
      {SampleType::kF32, 1.5f, Depth::k16, 32768},
      {SampleType::kF32, 1.5f, Depth::k32, 1.5},
      {SampleType::kF32, -0.2f, Depth::k8, 0},
      {SampleType::kF32, nan, Depth::k16, 0},
  };
  for (const auto& c : cases) {
    // One value fills the four channels, so this table pins the scale and leaves channel order
    // aside.
    const minihost::World world =
        ImageToWorld(OnePixel(c.sample, c.value, c.value, c.value, c.value), c.depth);
    for (const auto channel : {spumora_test::kAlpha, spumora_test::kRed, spumora_test::kBlue}) {
      EXPECT_EQ(ChannelAt(world, 0, 0, channel), c.expected)
          << "sample " << int(c.sample) << " value " << c.value << " depth " << int(c.depth);
    }
  }
}

TEST(ImageToWorldTest, PutsEachChannelInItsPlaceAndKeepsRowPadding) {
  for (const Depth depth : {Depth::k8, Depth::k16, Depth::k32}) {
    Image image = Image::Blank(3, 2, SampleType::kU8);
    std::vector<uint8_t>& samples = image.all<uint8_t>();
    // The 3 x 2 image has 24 samples, so the values run from 0 to 230 without wrapping and no two
    // are alike.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 10 % 256);
    const minihost::World world = ImageToWorld(image, depth);
    EXPECT_TRUE(world.PaddingIntact());
    const double scale = spumora_test::FullOf(depth) / 255.0;
    const std::vector<float> last = spumora_test::PixelOf(image, 2, 1);
    EXPECT_NEAR(ChannelAt(world, 2, 1, spumora_test::kRed), last[0] * scale, 0.5);
    EXPECT_NEAR(ChannelAt(world, 2, 1, spumora_test::kGreen), last[1] * scale, 0.5);
    EXPECT_NEAR(ChannelAt(world, 2, 1, spumora_test::kBlue), last[2] * scale, 0.5);
    EXPECT_NEAR(ChannelAt(world, 2, 1, spumora_test::kAlpha), last[3] * scale, 0.5);
  }
}

TEST(WorldToImageTest, ScalesEachDepthToTheFilesFullValue) {
  // A 16-bit world is full at 32768 and a 16-bit file at 65535, so 16384 becomes 32767.5 and
  // rounds up to 32768. A float 2.0 is clamped for integer samples but passes unchanged into a
  // float file.
  const struct {
    Depth depth;
    double channel;
    SampleType sample;
    float expected;
  } cases[] = {
      {Depth::k16, 16384, SampleType::kU16, 32768}, {Depth::k16, 32768, SampleType::kU16, 65535},
      {Depth::k8, 200, SampleType::kU16, 51400},    {Depth::k16, 32768, SampleType::kU8, 255},
      {Depth::k16, 128, SampleType::kU8, 1},        {Depth::k32, 0.25, SampleType::kU8, 64},
      {Depth::k32, 2.0, SampleType::kU16, 65535},   {Depth::k32, -1.0, SampleType::kU8, 0},
      {Depth::k32, 2.0, SampleType::kF32, 2.0f},    {Depth::k8, 51, SampleType::kF32, 0.2f},
      {Depth::k16, 16384, SampleType::kF32, 0.5f},  {Depth::k8, 77, SampleType::kU8, 77},
  };
  for (const auto& c : cases) {
    minihost::World world(c.depth, 1, 1);
    SetChannel(world, 0, 0, spumora_test::kGreen, c.channel);
    const Image image = WorldToImage(world, c.sample);
    EXPECT_EQ(image.value(1), c.expected) << "depth " << int(c.depth) << " channel " << c.channel;
  }
}

// Every level of an integer depth survives the way out to a file of at least its precision
// and back.
TEST(WorldToImageTest, EveryIntegerLevelComesBack) {
  const struct {
    Depth depth;
    int levels;
    SampleType sample;
  } cases[] = {{Depth::k8, 256, SampleType::kU8},
               {Depth::k8, 256, SampleType::kU16},
               {Depth::k16, 32769, SampleType::kU16},
               {Depth::k16, 32769, SampleType::kF32},
               {Depth::k8, 256, SampleType::kF32}};
  for (const auto& c : cases) {
    // The height is rounded up so that the last level has a row: 32769 levels need (32769 + 255) /
    // 256 = 129 rows, with level 32768 at the start of row 128.
    minihost::World world(c.depth, 256, (c.levels + 255) / 256);
    for (int level = 0; level < c.levels; ++level)
      SetChannel(world, level % 256, level / 256, spumora_test::kRed, level);
    const minihost::World back = ImageToWorld(WorldToImage(world, c.sample), c.depth);
    EXPECT_TRUE(back.SamePixels(world)) << "depth " << int(c.depth) << " sample " << int(c.sample);
  }
}

// The integer conversions against the real-valued formula they replace, round(v x T / F) with
// halves up and clamped to T, for every value an integer sample can hold; and the float ones
// for values around every rounding boundary.
template <class From, class To>
void ExpectRealRounding(uint32_t highest) {
  // A 32-bit counter can pass a highest of 65535; one as narrow as the sample would wrap to 0 and
  // loop without end.
  for (uint32_t v = 0; v <= highest; ++v) {
    // Converting v to double first keeps the division real. std::round takes halves away from
    // zero, which for these non-negative values means up.
    const double real = std::round(double(v) * To::kFull / From::kFull);
    const double expected = std::min(real, double(To::kFull));
    ASSERT_EQ(double(spumora::bridge::Rescale<From, To>(typename From::Sample(v))), expected)
        << v << " from " << From::kFull << " to " << To::kFull;
  }
}

TEST(SampleScaleTest, IntegerConversionsRoundAsTheRealFormula) {
  using spumora::bridge::U16Scale;
  using spumora::bridge::U8Scale;
  using spumora::bridge::World16Scale;
  ExpectRealRounding<U8Scale, World16Scale>(255);
  ExpectRealRounding<U8Scale, U16Scale>(255);
  ExpectRealRounding<U16Scale, U8Scale>(65535);
  ExpectRealRounding<U16Scale, World16Scale>(65535);
  // World samples are tried beyond their full value of 32768, up to what 16 bits can hold: 65535 x
  // 255 / 32768 rounds to 510 and has to be clamped to 255.
  ExpectRealRounding<World16Scale, U8Scale>(65535);
  ExpectRealRounding<World16Scale, U16Scale>(65535);
  ExpectRealRounding<U8Scale, U8Scale>(255);
}

TEST(SampleScaleTest, FloatConversionsRoundHalvesUpAndClamp) {
  for (uint32_t full : {255u, 32768u, 65535u}) {
    for (uint32_t level = 0; level <= 2 * full; level += full < 1000 ? 1 : 7) {
      const double half = (double(level) + 0.5) / full;
      // Tries the float nearest the boundary, the next floats towards 0 and towards 2, and the
      // level itself, which lies midway between boundaries.
      for (const float v : {float(half), std::nextafter(float(half), 0.0f),
                            std::nextafter(float(half), 2.0f), float(level) / float(full)}) {
        const double scaled = double(v) * full;
        const double expected = std::min(std::max(std::round(scaled), 0.0), double(full));
        ASSERT_EQ(double(spumora::bridge::RoundClamped(scaled, full)), expected)
            << v << " x " << full;
      }
    }
  }
  // This is the largest double below one half. Adding 0.5 to it rounds to 1.0, so a conversion
  // that truncated x + 0.5 would return 1 here.
  EXPECT_EQ(spumora::bridge::RoundClamped(0.49999999999999994, 255), 0u);
  EXPECT_EQ(spumora::bridge::RoundClamped(std::numeric_limits<double>::quiet_NaN(), 255), 0u);
  EXPECT_EQ(spumora::bridge::RoundClamped(-3.0, 255), 0u);
  // The value is far past the range of uint32_t, so the clamp has to come before the conversion to
  // an integer.
  EXPECT_EQ(spumora::bridge::RoundClamped(1e300, 65535), 65535u);
}

}  // namespace
}  // namespace imageio
