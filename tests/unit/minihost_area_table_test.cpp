// The summed-area table's build in lanes against the scalar build it replaces, cell for cell, and
// the host's reuse of a table's storage: rebuilt in place when a world's pixels change, handed to
// the next world of its size when a world goes.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "minihost/sampling/area_table.h"
#include "minihost_sampling_test_support.h"

namespace {

using namespace sampling_test;
using minihost::World;

constexpr PF_Fixed kPixel = 65536;

template <class Pixel>
using Table = minihost::AreaTable<minihost::TableSumOf<Pixel>>;

// Every cell's bytes, the border included, and the non-finite counts where kept.
template <class Pixel>
bool SameTables(const Table<Pixel>& a, const Table<Pixel>& b) {
  if (a.HasNonFinite() != b.HasNonFinite()) return false;
  for (int32_t j = 0; j <= a.height(); ++j) {
    for (int32_t i = 0; i <= a.width(); ++i) {
      if (std::memcmp(a.At(i, j).data(), b.At(i, j).data(), sizeof a.At(i, j)) != 0) return false;
      if (a.HasNonFinite() && a.CountAt(i, j) != b.CountAt(i, j)) return false;
    }
  }
  return true;
}

// The scalar build: counts kept only for a world holding a non-finite pixel.
template <class Pixel>
Table<Pixel> ScalarTable(const World& world) {
  Table<Pixel> table(world.width(), world.height(), minihost::kLargestChannel<Pixel>);
  minihost::ClearTableBorder(table);
  if (!minihost::ScalarFillTableRows<Pixel>(world.pf(), table, false)) {
    table.KeepNonFiniteCounts();
    minihost::ScalarFillTableRows<Pixel>(world.pf(), table, true);
  }
  return table;
}

template <class Pixel>
Pixel Brightest() {
  const auto top = std::numeric_limits<decltype(Pixel::alpha)>::max();
  return Pixel{top, top, top, top};
}

// One-pixel, one-row and one-column worlds, noise, and the brightest content, whose integer sums
// wrap past 2^32 in a 300 x 240 world at 16 bits.
template <class Pixel>
std::vector<World> WorldsToSum() {
  std::vector<World> worlds;
  for (const auto& size :
       {std::array{1, 1}, std::array{1, 9}, std::array{13, 1}, std::array{37, 23}})
    worlds.push_back(NoiseWorld<Pixel>(size[0], size[1], uint32_t(size[0] * 31 + size[1])));
  worlds.push_back(
      PaintedWorld<Pixel>(300, 240, [](int32_t, int32_t) { return Brightest<Pixel>(); }));
  return worlds;
}

template <class Pixel>
void ExpectBuildEqualsTheScalarBuild() {
  for (const World& world : WorldsToSum<Pixel>()) {
    SCOPED_TRACE(std::to_string(world.width()) + "x" + std::to_string(world.height()));
    EXPECT_TRUE(
        SameTables<Pixel>(minihost::BuildAreaTable<Pixel>(world.pf()), ScalarTable<Pixel>(world)));
  }
}

TEST(AreaTableBuild, EqualsTheScalarBuildAtEveryDepth) {
  ExpectBuildEqualsTheScalarBuild<PF_Pixel>();
  ExpectBuildEqualsTheScalarBuild<PF_Pixel16>();
  ExpectBuildEqualsTheScalarBuild<PF_PixelFloat>();
}

// Float extremes: NaN and both infinities in any channel, at the world's corners and inside,
// the largest finite values (whose sums overflow to infinity in no cell of double) and subnormals.
TEST(AreaTableBuild, FloatExtremesGiveTheScalarBuildsCellsAndCounts) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kTiny = std::numeric_limits<float>::denorm_min();
  const struct {
    const char* name;
    int32_t x, y, channel;
    float value;
  } cases[] = {
      {"none", -1, -1, 0, 0},
      {"NaN alpha at the origin", 0, 0, 0, kNaN},
      {"infinite red inside", 5, 3, 1, kInf},
      {"-infinite blue at the far corner", 16, 8, 3, -kInf},
      {"NaN green on the last row", 2, 8, 2, kNaN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t state = 3;
    World world = PaintedWorld<PF_PixelFloat>(17, 9, [&state](int32_t x, int32_t y) {
      state = state * 1664525u + 1013904223u;
      const float big = (state >> 31) ? kMax : -kMax;
      const float small = (state & 2) ? kTiny : -kTiny;
      return (x + y) % 3 == 0 ? PF_PixelFloat{big, small, big, 0.5f}
                              : PF_PixelFloat{0.25f, -3.0f, small, big};
    });
    if (c.x >= 0) {
      PF_PixelFloat& p = world.at<PF_PixelFloat>(c.x, c.y);
      (&p.alpha)[c.channel] = c.value;
    }
    const auto built = minihost::BuildAreaTable<PF_PixelFloat>(world.pf());
    EXPECT_EQ(built.HasNonFinite(), c.x >= 0);
    EXPECT_TRUE(SameTables<PF_PixelFloat>(built, ScalarTable<PF_PixelFloat>(world)));
  }
}

// A refilled table drops the counts it no longer needs and gains them when a pixel turns NaN.
TEST(AreaTableBuild, ARefilledTableIsTheFreshBuild) {
  World world = NoiseWorld<PF_PixelFloat>(19, 11, 4);
  auto table = minihost::BuildAreaTable<PF_PixelFloat>(world.pf());
  for (const float value : {std::numeric_limits<float>::quiet_NaN(), 0.75f}) {
    world.at<PF_PixelFloat>(7, 5).red = value;
    minihost::FillAreaTable<PF_PixelFloat>(world.pf(), table);
    EXPECT_TRUE(SameTables<PF_PixelFloat>(table, ScalarTable<PF_PixelFloat>(world))) << value;
  }
}

// A box wide enough to need the table, over the whole of a w x h world: the world's mean.
template <class Pixel>
Pixel WholeMean(const World& world) {
  Pixel out{};
  EXPECT_EQ(Area(world.pf(), world.width() * kPixel / 2, world.height() * kPixel / 2,
                 world.width() * kPixel, world.height() * kPixel, out),
            PF_Err_NONE);
  return out;
}

// Tables of gone worlds serve the next world of their size, whatever its depth was: an 8-bit
// world's table kept for a 16-bit world of the same size would take its sums for exact where
// they wrap.
TEST(AreaTableReuse, AGoneWorldsTableServesOnlyAWorldOfItsOwnDepthAndSize) {
  for (int round = 0; round < 3; ++round) {
    {
      const World dark = PaintedWorld<PF_Pixel>(300, 240, [](int32_t, int32_t) {
        return PF_Pixel{255, 1, 2, 3};
      });
      EXPECT_EQ(WholeMean<PF_Pixel>(dark).red, 1);
    }
    const World bright = PaintedWorld<PF_Pixel16>(
        300, 240, [](int32_t, int32_t) { return Brightest<PF_Pixel16>(); });
    EXPECT_EQ(WholeMean<PF_Pixel16>(bright).red, 65535);
    const World smaller = PaintedWorld<PF_Pixel16>(299, 240, [](int32_t, int32_t) {
      return PF_Pixel16{9, 8, 7, 6};
    });
    EXPECT_EQ(WholeMean<PF_Pixel16>(smaller).red, 8);
  }
}

TEST(AreaTableReuse, AWorldsChangedPixelsAreSummedAgainInItsTable) {
  World world = NoiseWorld<PF_PixelFloat>(40, 30, 6);
  for (const float value : {0.5f, std::numeric_limits<float>::infinity(), 0.25f}) {
    for (int32_t y = 0; y < 30; ++y) {
      for (int32_t x = 0; x < 40; ++x) world.at<PF_PixelFloat>(x, y).green = 0.5f;
    }
    world.at<PF_PixelFloat>(3, 4).green = value;
    world.MarkPixelsChanged();
    const PF_PixelFloat mean = WholeMean<PF_PixelFloat>(world);
    if (std::isfinite(value))
      EXPECT_EQ(mean.green, float((0.5 * 1199 + value) / 1200)) << value;
    else
      EXPECT_EQ(mean.green, value);
  }
}

}  // namespace
