// The samplers' fast forms against the plain arithmetic they stand for: the bilinear weights and
// rounding written out per channel, and the area mean of small boxes against the table's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "minihost/sampling/area_table.h"
#include "minihost/sampling/area_table_mean.h"
#include "minihost/sampling/deep_window_mean.h"
#include "minihost/sampling/narrow_box_mean.h"
#include "minihost/sampling/sampling.h"
#include "minihost/sampling/sampling_channels.h"
#include "minihost/sampling/small_box_mean.h"
#include "minihost_sampling_test_support.h"

namespace {

using namespace sampling_test;
using minihost::World;

constexpr PF_Fixed kPixel = 65536;

template <class Pixel>
bool SameBytes(const Pixel& a, const Pixel& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

template <class Pixel>
Pixel PlainBilinear(const World& world, PF_Fixed x, PF_Fixed y) {
  const auto taps = [](PF_Fixed v, int32_t size) {
    const int64_t c = std::clamp<int64_t>(v, 0, (int64_t{size} - 1) << 16);
    const auto first = int32_t(c >> 16);
    return std::array<int64_t, 3>{first, std::min(first + 1, size - 1), c & 0xFFFF};
  };
  const auto tx = taps(x, world.width());
  const auto ty = taps(y, world.height());
  const Pixel& p00 = world.at<Pixel>(int32_t(tx[0]), int32_t(ty[0]));
  const Pixel& p10 = world.at<Pixel>(int32_t(tx[1]), int32_t(ty[0]));
  const Pixel& p01 = world.at<Pixel>(int32_t(tx[0]), int32_t(ty[1]));
  const Pixel& p11 = world.at<Pixel>(int32_t(tx[1]), int32_t(ty[1]));
  const auto mix = [&](auto channel) {
    using Channel = std::remove_cv_t<std::remove_reference_t<decltype(p00.*channel)>>;
    if constexpr (std::is_floating_point_v<Channel>) {
      const double wx = double(tx[2]) / 65536.0, wy = double(ty[2]) / 65536.0;
      const double top = p00.*channel + (double(p10.*channel) - p00.*channel) * wx;
      const double bottom = p01.*channel + (double(p11.*channel) - p01.*channel) * wx;
      return Channel(top + (bottom - top) * wy);
    } else {
      const uint64_t fx = uint64_t(tx[2]), fy = uint64_t(ty[2]), one = 65536;
      const uint64_t top = p00.*channel * (one - fx) + p10.*channel * fx;
      const uint64_t bottom = p01.*channel * (one - fx) + p11.*channel * fx;
      return Channel((top * (one - fy) + bottom * fy + (uint64_t{1} << 31)) >> 32);
    }
  };
  return Pixel{mix(&Pixel::alpha), mix(&Pixel::red), mix(&Pixel::green), mix(&Pixel::blue)};
}

// Positions on pixel centres and just either side of them, at and beyond both edges, and at the
// ends of 16.16.
std::vector<PF_Fixed> EdgePositions(int32_t size) {
  const int64_t last = int64_t{size - 1} * kPixel;
  std::vector<PF_Fixed> positions{INT32_MIN, -kPixel - 1, -1, 0, 1, kPixel / 2, kPixel - 1};
  for (const int64_t p : {last - 1, last, last + 1, last + kPixel + 12345}) {
    positions.push_back(PF_Fixed(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX)));
  }
  positions.push_back(INT32_MAX);
  return positions;
}

// Every pair of edge positions, then positions at random over the world and a pixel around it.
template <class Pixel, class Check>
void ForEachTestPosition(int32_t width, int32_t height, Check&& check) {
  const std::vector<PF_Fixed> across = EdgePositions(width), down = EdgePositions(height);
  for (const PF_Fixed x : across) {
    for (const PF_Fixed y : down) check(x, y);
  }
  const auto random_position = [](uint32_t& state, int32_t size) {
    state = state * 1664525u + 1013904223u;
    const int64_t span = int64_t{size + 2} * kPixel;
    return PF_Fixed(std::min<int64_t>(int64_t{state} % span - kPixel, INT32_MAX));
  };
  uint32_t state = 99;
  for (int32_t i = 0; i < 250; ++i) {
    const PF_Fixed x = random_position(state, width);
    check(x, random_position(state, height));
  }
}

// Sizes of one pixel on either axis, and a world wider than 16.16 can address to its last pixel.
template <class Pixel>
void ExpectBilinearIsThePlainArithmetic() {
  const int32_t sizes[][2] = {{1, 1}, {1, 5}, {6, 1}, {2, 2}, {9, 7}, {40000, 2}};
  for (const auto& size : sizes) {
    const World world = NoiseWorld<Pixel>(size[0], size[1], 7u + uint32_t(size[0] * 31 + size[1]));
    ForEachTestPosition<Pixel>(size[0], size[1], [&](PF_Fixed x, PF_Fixed y) {
      Pixel got{};
      ASSERT_EQ(Subpixel(world.pf(), x, y, got), PF_Err_NONE);
      EXPECT_TRUE(SameBytes(got, PlainBilinear<Pixel>(world, x, y)))
          << size[0] << "x" << size[1] << " at " << x << "," << y;
    });
  }
}

TEST(SubpixelSample, GivesThePlainWeightedSumAtEveryDepth) {
  ExpectBilinearIsThePlainArithmetic<PF_Pixel>();
  ExpectBilinearIsThePlainArithmetic<PF_Pixel16>();
  ExpectBilinearIsThePlainArithmetic<PF_PixelFloat>();
}

// The brightest integer pixels, where the weighted sums are largest, give themselves back.
TEST(SubpixelSample, TheFullValueStaysFullAtTheIntegerDepths) {
  const World bright8 = PaintedWorld<PF_Pixel>(3, 2, [](int32_t, int32_t) {
    return PF_Pixel{255, 255, 255, 255};
  });
  const World bright16 = PaintedWorld<PF_Pixel16>(3, 2, [](int32_t, int32_t) {
    return PF_Pixel16{32768, 65535, 65535, 32768};
  });
  ForEachTestPosition<PF_Pixel>(3, 2, [&](PF_Fixed x, PF_Fixed y) {
    PF_Pixel got8{};
    PF_Pixel16 got16{};
    ASSERT_EQ(Subpixel(bright8.pf(), x, y, got8), PF_Err_NONE);
    ASSERT_EQ(Subpixel(bright16.pf(), x, y, got16), PF_Err_NONE);
    EXPECT_TRUE(SameBytes(got8, PF_Pixel{255, 255, 255, 255})) << x << "," << y;
    EXPECT_TRUE(SameBytes(got16, PF_Pixel16{32768, 65535, 65535, 32768})) << x << "," << y;
  });
}

// Infinities and NaN at float, in a corner, on an edge and inside: a position on or beyond an
// edge still weighs the tap beside it (by zero), so an infinity there gives NaN as the plain
// arithmetic does. NaN results are compared as NaN, whatever their payload.
TEST(SubpixelSample, NonFiniteFloatTapsGiveThePlainArithmetic) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const World world = PaintedWorld<PF_PixelFloat>(3, 3, [](int32_t x, int32_t y) {
    if (x == 0 && y == 0) return PF_PixelFloat{kInf, 0.5f, -kInf, 1.0f};
    if (x == 2 && y == 1)
      return PF_PixelFloat{0.25f, std::numeric_limits<float>::quiet_NaN(), 1, 0};
    if (x == 1 && y == 2) return PF_PixelFloat{-kInf, kInf, 0.75f, 3.0e38f};
    return PF_PixelFloat{0.5f, 0.25f, 1.0f, -3.0e38f};
  });
  ForEachTestPosition<PF_PixelFloat>(3, 3, [&](PF_Fixed x, PF_Fixed y) {
    PF_PixelFloat got{};
    ASSERT_EQ(Subpixel(world.pf(), x, y, got), PF_Err_NONE);
    const PF_PixelFloat plain = PlainBilinear<PF_PixelFloat>(world, x, y);
    for (const auto channel : minihost::kChannels<PF_PixelFloat>) {
      if (std::isnan(plain.*channel)) {
        EXPECT_TRUE(std::isnan(got.*channel)) << x << "," << y;
      } else {
        EXPECT_TRUE(SameBytes(got.*channel, plain.*channel)) << x << "," << y;
      }
    }
  });
}

// The table's mean for a box, as the sampler forms it for a box too large for the pixel sums.
template <class Pixel>
Pixel TableMean(const World& world, PF_Fixed x, PF_Fixed y, PF_Fixed rx, PF_Fixed ry) {
  const auto table = minihost::BuildAreaTable<Pixel>(world.pf());
  const minihost::AxisCover across = minihost::CoverAxis(x, rx, world.width());
  const minihost::AxisCover down = minihost::CoverAxis(y, ry, world.height());
  Pixel out{};
  minihost::BoxMean(
      across, down,
      [&table](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        return table.RectSum(x0, y0, x1, y1);
      },
      out);
  return out;
}

// The largest value a channel of the depth can hold.
template <class Pixel>
Pixel Brightest() {
  const auto top = std::numeric_limits<decltype(Pixel::alpha)>::max();
  return Pixel{top, top, top, top};
}

// Boxes of one cell up to the largest the pixel sums take, partly covered cells on every side,
// clipped by the edges; the brightest content, where the totals are largest, and noise.
template <class Pixel>
void ExpectSmallBoxesMatchTheTable() {
  const World noise = NoiseWorld<Pixel>(23, 17, 5);
  const World bright =
      PaintedWorld<Pixel>(23, 17, [](int32_t, int32_t) { return Brightest<Pixel>(); });
  const PF_Fixed radii[] = {0,
                            1,
                            kPixel / 3,
                            kPixel / 2,
                            kPixel / 2 + 1,
                            kPixel,
                            3 * kPixel / 2 + 77,
                            2 * kPixel,
                            3 * kPixel + 5,
                            4 * kPixel - 1};
  for (const World* world : {&noise, &bright}) {
    uint32_t state = 3;
    for (const PF_Fixed rx : radii) {
      for (const PF_Fixed ry : radii) {
        for (int32_t i = 0; i < 12; ++i) {
          state = state * 1664525u + 1013904223u;
          const PF_Fixed x = PF_Fixed(state % uint32_t(27 * kPixel)) - 2 * kPixel;
          state = state * 1664525u + 1013904223u;
          const PF_Fixed y = PF_Fixed(state % uint32_t(21 * kPixel)) - 2 * kPixel;
          Pixel got{};
          ASSERT_EQ(Area(world->pf(), x, y, rx, ry, got), PF_Err_NONE);
          EXPECT_TRUE(SameBytes(got, TableMean<Pixel>(*world, x, y, rx, ry)))
              << "box " << rx << "x" << ry << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(AreaSample, SmallBoxesSummedFromThePixelsGiveTheTablesMean) {
  ExpectSmallBoxesMatchTheTable<PF_Pixel>();
  ExpectSmallBoxesMatchTheTable<PF_Pixel16>();
}

// Each cell's weight in an axis's cover is its overlap with the box, [centre + 1/2 - radius,
// centre + 1/2 + radius) clipped to the world, in 1/65536 of a pixel, and the extent is the
// clipped length; an axis with no length inside reads the nearest cell, weighted 1 of 1. Centres
// and radii on and beside cell boundaries, negative radii, boxes wholly outside, one-cell worlds.
TEST(AreaSample, AnAxisCoverWeighsEachCellByItsOverlap) {
  uint32_t state = 12;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1664525u + 1013904223u;
    const int32_t size = i % 5 == 0 ? 1 : 1 + int32_t(state >> 28);
    state = state * 1664525u + 1013904223u;
    PF_Fixed centre = PF_Fixed(state % uint32_t((size + 8) * kPixel)) - 4 * kPixel;
    state = state * 1664525u + 1013904223u;
    PF_Fixed radius = PF_Fixed(state % uint32_t(6 * kPixel)) - kPixel / 2;
    if (i % 3 == 0) centre = centre / (kPixel / 2) * (kPixel / 2) + (i % 2 ? 0 : 1);
    if (i % 7 == 0) radius = radius / (kPixel / 2) * (kPixel / 2) - (i % 2 ? 0 : 1);
    const int64_t lo = std::max<int64_t>(int64_t{centre} + kPixel / 2 - std::max(radius, 0), 0);
    const int64_t hi =
        std::min<int64_t>(int64_t{centre} + kPixel / 2 + std::max(radius, 0), size * kPixel);
    const minihost::AxisCover cover = minihost::CoverAxis(centre, radius, size);
    const std::string where =
        std::to_string(centre) + " +- " + std::to_string(radius) + " in " + std::to_string(size);
    for (int32_t cell = 0; cell < size; ++cell) {
      int64_t weight = 0;
      for (int32_t r = 0; r < cover.count; ++r) {
        const minihost::CellRun& run = cover.runs[size_t(r)];
        if (run.begin <= cell && cell < run.end) weight += run.weight;
      }
      int64_t overlap =
          std::min<int64_t>(hi, (cell + 1) * kPixel) - std::max<int64_t>(lo, cell * kPixel);
      if (hi <= lo) {
        const int64_t nearest =
            std::clamp<int64_t>((int64_t{centre} + kPixel / 2) >> 16, 0, size - 1);
        overlap = cell == nearest ? 1 : 0;
      }
      ASSERT_EQ(weight, std::max<int64_t>(overlap, 0)) << where << ", cell " << cell;
    }
    ASSERT_EQ(cover.extent, hi <= lo ? 1 : hi - lo) << where;
    for (int32_t r = 0; r < cover.count; ++r) {
      const minihost::CellRun& run = cover.runs[size_t(r)];
      ASSERT_TRUE(run.begin < run.end && run.weight > 0 && run.weight <= kPixel) << where;
      ASSERT_TRUE(run.end - run.begin == 1 || run.weight == kPixel) << where;
    }
  }
}

// Boxes the pixel sums decline, left to the table: one whose brightest total could reach 2^53,
// beyond exact doubles, though its cells are few, and one of more cells than they take. The
// sampler's own limit of cells is too small to reach 2^53, so a larger one is asked for here.
TEST(AreaSample, PixelSumsDeclineBoxesTooLargeOrWhoseTotalsDoublesCannotHold) {
  constexpr int64_t kCells = 64;
  const auto cover = [](PF_Fixed radius) { return minihost::CoverAxis(10 * kPixel, radius, 20); };
  const World deep =
      PaintedWorld<PF_Pixel16>(20, 20, [](int32_t, int32_t) { return Brightest<PF_Pixel16>(); });
  const World shallow =
      PaintedWorld<PF_Pixel>(20, 20, [](int32_t, int32_t) { return Brightest<PF_Pixel>(); });
  const minihost::AxisCover near_bound = cover(2 * kPixel + 9 * kPixel / 10);
  ASSERT_LE(minihost::CellsCovered(near_bound) * minihost::CellsCovered(near_bound), kCells);
  PF_Pixel16 deep_out{1, 2, 3, 4};
  EXPECT_FALSE(minihost::SmallBoxMean(deep.pf(), near_bound, near_bound, deep_out, kCells));
  EXPECT_TRUE(SameBytes(deep_out, PF_Pixel16{1, 2, 3, 4}));
  PF_Pixel shallow_out{1, 2, 3, 4};
  EXPECT_FALSE(minihost::SmallBoxMean(shallow.pf(), cover(4 * kPixel + kPixel / 2),
                                      cover(4 * kPixel + kPixel / 2), shallow_out, kCells));
  EXPECT_TRUE(SameBytes(shallow_out, PF_Pixel{1, 2, 3, 4}));
  EXPECT_TRUE(
      minihost::SmallBoxMean(deep.pf(), cover(2 * kPixel), cover(2 * kPixel), deep_out, kCells));
  EXPECT_TRUE(SameBytes(deep_out, Brightest<PF_Pixel16>()));
}

// Every call of either kind counts on the calling thread, a refused one too, and no other
// thread's.
TEST(SamplingCalls, AreCountedPerThreadWhateverTheirResult) {
  const World world = NoiseWorld<PF_Pixel>(4, 4, 1);
  PF_Pixel out{};
  const uint64_t before = minihost::SampleCallsOnThisThread();
  ASSERT_EQ(Subpixel(world.pf(), kPixel, kPixel, out), PF_Err_NONE);
  ASSERT_EQ(Area(world.pf(), kPixel, kPixel, kPixel, kPixel, out), PF_Err_NONE);
  const World empty = MakeWorld<PF_Pixel>(0, 0);
  EXPECT_EQ(Subpixel(empty.pf(), 0, 0, out), PF_Err_BAD_CALLBACK_PARAM);
  std::thread other([&world] {
    PF_Pixel pixel{};
    Subpixel(world.pf(), 0, 0, pixel);
    EXPECT_EQ(minihost::SampleCallsOnThisThread(), 1u);
  });
  other.join();
  EXPECT_EQ(minihost::SampleCallsOnThisThread() - before, 3u);
}

}  // namespace
