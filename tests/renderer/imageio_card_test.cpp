// The built-in test card: opaque, the same at every depth and every run, drawable at any size.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "imageio/test_card.h"
#include "tests/renderer/world_probe.h"

namespace imageio {
namespace {

using minihost::Depth;
using spumora_test::ChannelAt;

uint64_t Fnv1a(const minihost::World& world) {
  uint64_t hash = 14695981039346656037ull;
  const size_t bytes = size_t(world.width()) * minihost::BytesPerPixel(world.depth());
  for (int32_t y = 0; y < world.height(); ++y) {
    const uint8_t* row = world.row<uint8_t>(y);
    for (size_t i = 0; i < bytes; ++i) hash = (hash ^ row[i]) * 1099511628211ull;
  }
  return hash;
}

// Pins the card's design: the renders of the demo and the reference frames depend on it. When
// the card is changed on purpose, put the new value here and say so in the commit.
TEST(TestCardTest, TheDefaultCardIsTheOneTheReferencesWereMadeFrom) {
  EXPECT_EQ(Fnv1a(MakeTestCard(1920, 1080, Depth::k8)), 0x9075eb661f4ab901ull);
}

// The card drawn from per-row and per-column parts holds the pixels it held when every pixel was
// worked out alone (hashes taken then), at every depth and at sizes whose rows and columns are
// odd, narrow or wider than tall.
TEST(TestCardTest, EveryDepthAndSizeKeepsThePixelsDrawnPixelByPixel) {
  const struct {
    int32_t width, height;
    Depth depth;
    uint64_t hash;
  } cases[] = {
      {1920, 1080, Depth::k16, 0xb054b0c122cf7254ull},
      {1920, 1080, Depth::k32, 0xc61344637cb31782ull},
      {1999, 3, Depth::k8, 0x54b1383e9a508821ull},
      {37, 611, Depth::k8, 0x58c962e1fd726d2full},
      {333, 187, Depth::k16, 0x30a3d1478df8cdb3ull},
      {2, 2, Depth::k32, 0x60f3e319c66bf5cbull},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fnv1a(MakeTestCard(c.width, c.height, c.depth)), c.hash)
        << c.width << " x " << c.height << " at " << int(c.depth) << " bits";
  }
}

TEST(TestCardTest, EveryDepthDrawsTheSameCardOpaque) {
  const minihost::World card8 = MakeTestCard(320, 180, Depth::k8);
  const minihost::World card16 = MakeTestCard(320, 180, Depth::k16);
  const minihost::World card32 = MakeTestCard(320, 180, Depth::k32);
  for (int32_t y = 0; y < 180; ++y) {
    for (int32_t x = 0; x < 320; ++x) {
      for (const auto channel :
           {spumora_test::kAlpha, spumora_test::kRed, spumora_test::kGreen, spumora_test::kBlue}) {
        const double level = ChannelAt(card32, x, y, channel);
        ASSERT_EQ(ChannelAt(card8, x, y, channel), std::round(level * 255.0)) << x << ", " << y;
        ASSERT_EQ(ChannelAt(card16, x, y, channel), std::round(level * 32768.0)) << x << ", " << y;
      }
      ASSERT_EQ(ChannelAt(card32, x, y, spumora_test::kAlpha), 1.0) << x << ", " << y;
    }
  }
  EXPECT_TRUE(card8.PaddingIntact());
  EXPECT_TRUE(card16.PaddingIntact());
  EXPECT_TRUE(card32.PaddingIntact());
}

// Enough different colours that a lens's inversion and the metal blur show.
TEST(TestCardTest, TheCardIsColourfulFromBlackToWhite) {
  const minihost::World card = MakeTestCard(480, 270, Depth::k8);
  std::set<uint32_t> colours;
  for (int32_t y = 0; y < card.height(); ++y) {
    for (int32_t x = 0; x < card.width(); ++x) {
      const PF_Pixel p = card.at<PF_Pixel>(x, y);
      colours.insert(uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue);
    }
  }
  EXPECT_GT(colours.size(), 5000u);
  EXPECT_TRUE(colours.count(0));
  EXPECT_TRUE(colours.count(0xffffff));
}

TEST(TestCardTest, TinyAndOddSizesDrawWithoutFault) {
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 3}, {5, 5}, {1999, 3}};
  for (const auto& [width, height] : sizes) {
    const minihost::World card = MakeTestCard(width, height, Depth::k16);
    EXPECT_TRUE(card.PaddingIntact()) << width << " x " << height;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) EXPECT_EQ(card.at<PF_Pixel16>(x, y).alpha, 32768);
    }
  }
}

TEST(TestCardTest, DrawingTwiceGivesTheSamePixels) {
  EXPECT_TRUE(MakeTestCard(640, 360, Depth::k32).SamePixels(MakeTestCard(640, 360, Depth::k32)));
}

}  // namespace
}  // namespace imageio
