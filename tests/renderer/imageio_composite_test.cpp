// The effect's output laid over the layer or a colour with straight alpha, at every depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>

#include "imageio/composite_background.h"
#include "tests/renderer/world_probe.h"

namespace imageio {
namespace {

using minihost::Depth;
using spumora_test::ChannelAt;
using Argb = std::array<double, 4>;  // in units of the full value

constexpr Depth kDepths[] = {Depth::k8, Depth::k16, Depth::k32};

void Set(minihost::World& world, int32_t x, int32_t y, const Argb& argb) {
  const double full = spumora_test::FullOf(world.depth());
  const spumora_test::Channel channels[] = {spumora_test::kAlpha, spumora_test::kRed,
                                            spumora_test::kGreen, spumora_test::kBlue};
  for (size_t c = 0; c < 4; ++c) spumora_test::SetChannel(world, x, y, channels[c], argb[c] * full);
}

// The pixel in the depth's own units.
Argb Get(const minihost::World& world, int32_t x, int32_t y) {
  return {ChannelAt(world, x, y, spumora_test::kAlpha), ChannelAt(world, x, y, spumora_test::kRed),
          ChannelAt(world, x, y, spumora_test::kGreen),
          ChannelAt(world, x, y, spumora_test::kBlue)};
}

// What `argb` is once stored at the depth.
Argb Stored(Depth depth, const Argb& argb) {
  minihost::World one(depth, 1, 1);
  Set(one, 0, 0, argb);
  return Get(one, 0, 0);
}

// Straight-alpha "over" of the front pixel as stored, in units of the full value, stored again.
// A background colour is exact; a background world is stored at the depth like the front.
Argb Over(Depth depth, const Argb& front, Argb back, bool back_is_world) {
  const double full = spumora_test::FullOf(depth);
  const Argb top = Stored(depth, front);
  if (back_is_world) {
    back = Stored(depth, back);
    for (double& channel : back) channel /= full;
  }
  const double top_share = top[0] / full;
  const double back_share = back[0] * (1 - top_share);
  const double alpha = top_share + back_share;
  Argb result{alpha, 0, 0, 0};
  for (size_t c = 1; c < 4; ++c)
    result[c] = (top[c] / full * top_share + back[c] * back_share) / alpha;
  return Stored(depth, result);
}

TEST(CompositeOverColourTest, ColourShowsWhereTheOutputIsClearAndMixesWhereItIsPartial) {
  const Rgb8 orange{255, 128, 0};
  const Argb orange_argb{1.0, 1.0, 128 / 255.0, 0.0};
  const struct {
    Argb front;
    Argb expected;
  } cases[] = {
      {{0, 0.3, 0.6, 0.9}, orange_argb},         // clear: the colour alone
      {{1, 0.2, 0.4, 0.6}, {1, 0.2, 0.4, 0.6}},  // opaque: the output alone
      {{0.5, 0, 0, 1}, {}},                      // half over the colour
  };
  for (const Depth depth : kDepths) {
    for (const auto& c : cases) {
      minihost::World front(depth, 2, 1);
      Set(front, 1, 0, c.front);
      CompositeOverColour(front, orange);
      const Argb expected =
          c.front[0] == 0.5 ? Over(depth, c.front, orange_argb, false) : Stored(depth, c.expected);
      const Argb got = Get(front, 1, 0);
      for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i], expected[i], depth == Depth::k32 ? 1e-6 : 0.0)
            << "depth " << int(depth) << " channel " << i;
      }
      EXPECT_TRUE(front.PaddingIntact());
    }
  }
}

TEST(CompositeOverColourTest, EightBitChannelsReachEachDepthsFullScale) {
  minihost::World front16(Depth::k16, 1, 1);
  CompositeOverColour(front16, {255, 128, 1});
  EXPECT_EQ(Get(front16, 0, 0), (Argb{32768, 32768, 16448, 129}));
  minihost::World front32(Depth::k32, 1, 1);
  CompositeOverColour(front32, {255, 51, 0});
  EXPECT_EQ(Get(front32, 0, 0), (Argb{1.0, 1.0, double(float(51 / 255.0)), 0.0}));
}

TEST(CompositeOverWorldTest, LayerShowsThroughAndBlendsWithStraightAlpha) {
  for (const Depth depth : kDepths) {
    SCOPED_TRACE(int(depth));
    minihost::World back(depth, 4, 2);
    for (int32_t y = 0; y < 2; ++y) {
      for (int32_t x = 0; x < 4; ++x) Set(back, x, y, {0.5, 0, 0, 1});  // half-covered blue
    }
    minihost::World front(depth, 2, 2);
    Set(front, 0, 0, {0, 0.7, 0.7, 0.7});  // clear: the layer's own pixel, alpha too
    Set(front, 1, 0, {0.5, 1, 0, 0});      // half red over half blue
    Set(front, 0, 1, {1, 0, 1, 0});        // opaque green
    Set(front, 1, 1, {0.25, 0, 0, 1});     // outside the layer once shifted: stays as it is
    CompositeOverWorld(front, back, 2, 1);

    EXPECT_EQ(Get(front, 0, 0), Stored(depth, {0.5, 0, 0, 1}));
    const Argb mixed = Get(front, 1, 0);
    const Argb expected = Over(depth, {0.5, 1, 0, 0}, {0.5, 0, 0, 1}, true);
    for (size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(mixed[i], expected[i], depth == Depth::k32 ? 1e-6 : 0.0) << i;
    EXPECT_EQ(Get(front, 0, 1), Stored(depth, {1, 0, 1, 0}));
    const Argb outside = Get(front, 1, 1);
    const Argb kept = Stored(depth, {0.25, 0, 0, 1});
    for (size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(outside[i], kept[i], depth == Depth::k32 ? 1e-6 : 0.0) << i;
  }
}

TEST(CompositeOverWorldTest, RefusesABackgroundOfAnotherDepth) {
  minihost::World front(Depth::k8, 1, 1);
  const minihost::World back(Depth::k16, 1, 1);
  EXPECT_THROW(CompositeOverWorld(front, back), std::invalid_argument);
}

// Clear output over an opaque layer shows the layer's pixel exactly, for every 8 and 16-bit value;
// a 16-bit value above full scale is clamped, as partial coverage would clamp it.
TEST(CompositeOverWorldTest, ClearOutputShowsEveryOpaqueLayerValueExactly) {
  for (const Depth depth : {Depth::k8, Depth::k16}) {
    SCOPED_TRACE(int(depth));
    const auto full = int32_t(spumora_test::FullOf(depth));
    minihost::World back(depth, full + 2, 1);
    for (int32_t x = 0; x <= full + 1; ++x) {
      spumora_test::SetChannel(back, x, 0, spumora_test::kAlpha, full);
      spumora_test::SetChannel(back, x, 0, spumora_test::kRed, std::min(x, full));
      spumora_test::SetChannel(back, x, 0, spumora_test::kGreen, full - std::min(x, full));
      spumora_test::SetChannel(back, x, 0, spumora_test::kBlue, x / 2);
    }
    if (depth == Depth::k16) back.at<PF_Pixel16>(full + 1, 0).red = 40000;  // beyond full scale
    minihost::World front(depth, full + 2, 1);
    CompositeOverWorld(front, back);
    for (int32_t x = 0; x <= full; ++x) ASSERT_EQ(Get(front, x, 0), Get(back, x, 0)) << x;
    EXPECT_EQ(ChannelAt(front, full + 1, 0, spumora_test::kRed), full);
  }
}

// Laid over in row bands, a frame is the whole pass's, bit for bit, at every depth; rows outside
// the front are refused naming them.
TEST(CompositeOverWorldTest, RowBandsGiveTheWholePassBits) {
  for (const Depth depth : kDepths) {
    SCOPED_TRACE(int(depth));
    minihost::World back(depth, 7, 9);
    minihost::World whole(depth, 6, 8);
    minihost::World banded(depth, 6, 8);
    for (int32_t y = 0; y < 9; ++y) {
      for (int32_t x = 0; x < 7; ++x) {
        Set(back, x, y, {(x + y) % 3 / 2.0, x / 6.0, y / 8.0, 0.3});
        if (x < 6 && y < 8) {
          const Argb front = {(x * y) % 4 / 3.0, 1.0 - x / 6.0, 0.5, y / 8.0};
          Set(whole, x, y, front);
          Set(banded, x, y, front);
        }
      }
    }
    CompositeOverWorld(whole, back, 1, 1);
    for (const auto& [top, bottom] : {std::pair{0, 3}, std::pair{3, 3}, std::pair{3, 8}})
      CompositeRowsOverWorld(banded, back, top, bottom, 1, 1);
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 6; ++x)
        ASSERT_EQ(Get(banded, x, y), Get(whole, x, y)) << x << "," << y;
    }
    EXPECT_THROW(CompositeRowsOverWorld(banded, back, 2, 9), std::invalid_argument);
    EXPECT_THROW(CompositeRowsOverWorld(banded, back, 3, 2), std::invalid_argument);
  }
}

}  // namespace
}  // namespace imageio
