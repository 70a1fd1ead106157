/*
 * Samples boxes from small worlds with the area sampler and checks the means against a brute-force
 * sum, a constant colour or values worked by hand. Positions and radii are 16.16 fixed point, and
 * pixel i is centred on i, so it covers i - 0.5 to i + 0.5. The first tests run the shared kBoxes
 * at three pixel depths, where integer means must round to nearest and float means may differ by a
 * small tolerance. The later ones change, replace or copy a world between samples, so a mean
 * formed from stale pixels would differ from the expected one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "minihost_sampling_test_support.h"

namespace {

using namespace sampling_test;
using minihost::World;

constexpr PF_Fixed kPixel = 65536;

// Puts the channels in a fixed order, alpha first, so index c means the same channel in a sampled
// pixel and in the mean it is compared with.
template <class Pixel>
auto Argb(const Pixel& p) {
  return std::array{p.alpha, p.red, p.green, p.blue};
}

// The mean over the box clipped to the world, summing every pixel's overlap in double.
template <class Pixel>
std::array<double, 4> BruteForceMean(const World& world, PF_Fixed x, PF_Fixed y, PF_Fixed rx,
                                     PF_Fixed ry) {
  // Pixel centres sit on whole numbers, so the world starts at -0.5 and ends at width - 0.5. With
  // x 0 and rx 98304 the left side is -1.5, raised to -0.5. Converting x first does the sum in
  // double, where it cannot overflow 32 bits.
  const double x0 = std::max((double(x) - rx) / kPixel, -0.5);
  const double x1 = std::min((double(x) + rx) / kPixel, world.width() - 0.5);
  const double y0 = std::max((double(y) - ry) / kPixel, -0.5);
  const double y1 = std::min((double(y) + ry) / kPixel, world.height() - 0.5);
  std::array<double, 4> sum{};
  for (int32_t j = 0; j < world.height(); ++j) {
    const double oy = std::min(j + 0.5, y1) - std::max(j - 0.5, y0);
    // A row the box misses has a zero or negative overlap. It must be dropped, since it would
    // otherwise subtract from the sum, or add to it where ox is negative too.
    if (oy <= 0) continue;
    for (int32_t i = 0; i < world.width(); ++i) {
      const double ox = std::min(i + 0.5, x1) - std::max(i - 0.5, x0);
      if (ox <= 0) continue;
      const auto channels = Argb(world.at<Pixel>(i, j));
      for (size_t c = 0; c < 4; ++c) sum[c] += ox * oy * channels[c];
    }
  }
  // Divides by the area left after clipping, not by the whole box, so parts outside the world
  // carry no weight. The box must have some area inside, as those in kBoxes do on the 12 by 10
  // world.
  for (double& s : sum) s /= (x1 - x0) * (y1 - y0);
  return sum;
}

template <class Pixel>
void ExpectNear(const Pixel& got, const std::array<double, 4>& want, const char* what) {
  const auto channels = Argb(got);
  for (size_t c = 0; c < 4; ++c) {
    if constexpr (std::is_floating_point_v<decltype(got.alpha)>) {
      // The tolerance grows with the value but stays at 1e-6 or more, so a mean near zero is not
      // held to a vanishing error.
      EXPECT_NEAR(channels[c], want[c], 1e-6 * std::max(1.0, std::fabs(want[c])))
          << what << ", channel " << c;
    } else {
      // Rounded to nearest: never more than half a step from the exact mean.
      EXPECT_LE(std::fabs(channels[c] - want[c]), 0.5 + 1e-9) << what << ", channel " << c;
    }
  }
}

// A centre and half-sizes in 16.16: the box runs from x - rx to x + rx and from y - ry to y + ry.
struct Box {
  PF_Fixed x, y, rx, ry;
};

// Fractional centres and radii, boxes inside, across each edge and larger than the world.
constexpr Box kBoxes[] = {
    {5 * kPixel, 4 * kPixel, kPixel / 2, kPixel / 2},  // exactly one pixel
    {5 * kPixel + 20000, 4 * kPixel + 777, kPixel / 2, kPixel / 2},
    {6 * kPixel + 12345, 7 * kPixel + 54321, 3 * kPixel + 999, kPixel + 40000},
    {kPixel / 3, 2 * kPixel, 2 * kPixel + 123, 5 * kPixel},     // across the left edge
    {11 * kPixel, 9 * kPixel + 3, 4 * kPixel, 3 * kPixel + 7},  // across the right and bottom edges
    {6 * kPixel, 5 * kPixel, 40 * kPixel, 30 * kPixel},         // larger than the world
    {3 * kPixel + 32768, 3 * kPixel + 32768, 1, 1},             // a sliver on a pixel boundary
    {2 * kPixel + 5000, 8 * kPixel + 60000, 10 * kPixel + 1, 1234},
};

template <class Pixel>
void ExpectBoxMeansMatchBruteForce(uint32_t seed) {
  // The size goes with kBoxes: the right edge is at 11.5, so the box at 11 with radius 4 reaches
  // 15 and crosses it. In a larger world such boxes would lie inside and clipping would go
  // untested.
  const World world = NoiseWorld<Pixel>(12, 10, seed);
  for (const Box& b : kBoxes) {
    Pixel out{};
    ASSERT_EQ(Area(world.pf(), b.x, b.y, b.rx, b.ry, out), PF_Err_NONE);
    ExpectNear(out, BruteForceMean<Pixel>(world, b.x, b.y, b.rx, b.ry), "box");
  }
}

TEST(AreaSample, BoxMeansWithFractionalRadiiMatchABruteForceSumClippedToTheWorld) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    ExpectBoxMeansMatchBruteForce<PF_Pixel>(seed);
    ExpectBoxMeansMatchBruteForce<PF_Pixel16>(seed);
    ExpectBoxMeansMatchBruteForce<PF_PixelFloat>(seed);
  }
}

template <class Pixel>
void ExpectConstantImageIsExact(const Pixel& colour) {
  const World world = PaintedWorld<Pixel>(300, 200, [&](int32_t, int32_t) { return colour; });
  // Room for kBoxes and the three boxes assigned below, so the 3 must follow any addition. The
  // last two have no area inside the world, which leaves BruteForceMean nothing to average, but a
  // constant image still has a known answer for them.
  Box boxes[std::size(kBoxes) + 3];
  std::copy(std::begin(kBoxes), std::end(kBoxes), boxes);
  boxes[std::size(kBoxes)] = {290 * kPixel + 9999, 190 * kPixel + 4321, 64 * kPixel + 1,
                              63 * kPixel + 32767};
  boxes[std::size(kBoxes) + 1] = {-900 * kPixel, 50 * kPixel, 3 * kPixel,
                                  3 * kPixel};                                // wholly outside
  boxes[std::size(kBoxes) + 2] = {150 * kPixel + 1, 100 * kPixel + 1, 0, 0};  // no extent
  for (const Box& b : boxes) {
    Pixel out{};
    ASSERT_EQ(Area(world.pf(), b.x, b.y, b.rx, b.ry, out), PF_Err_NONE);
    // A float mean may land one representable step from the colour, because weighting and dividing
    // can round. An integer mean has to come back equal.
    if constexpr (std::is_floating_point_v<decltype(colour.alpha)>) {
      const auto got = Argb(out);
      const auto want = Argb(colour);
      for (size_t c = 0; c < 4; ++c)
        EXPECT_LE(UlpDistance(got[c], want[c]), 1) << got[c] << " vs " << want[c];
    } else {
      EXPECT_EQ(Argb(out), Argb(colour)) << b.x << "," << b.y << " radii " << b.rx << "," << b.ry;
    }
  }
}

TEST(AreaSample, ReturnsAConstantImagesColourExactly) {
  ExpectConstantImageIsExact(PF_Pixel{255, 1, 127, 254});
  ExpectConstantImageIsExact(PF_Pixel16{32768, 1, 12345, 65535});
  ExpectConstantImageIsExact(PF_PixelFloat{1.0f, 0.1f, 3.3e-5f, 12.75f});
}

TEST(AreaSample, AveragesOnlyThePartOfTheBoxInsideTheWorld) {
  // Column 0 is 0, the others 200. A box of radius 1.5 around pixel 0 covers [-1.5, 1.5]: its
  // inside part [-0.5, 1.5] holds one pixel of each.
  const World world = PaintedWorld<PF_Pixel>(6, 6, [](int32_t x, int32_t) {
    return PF_Pixel{255, uint8_t(x ? 200 : 0), 0, 0};
  });
  struct Case {
    const char* name;
    Box box;
    uint8_t expected;
  };
  // For the fourth case, centre 0.25 and radius 0.5 cover -0.25 to 0.75: 0.75 of column 0 and 0.25
  // of column 1, so 0.25 * 200 = 50. The last two cases sit on either side of a pixel boundary: x
  // 0.5 belongs to column 1 and gives 200, while one 16.16 step less belongs to column 0 and gives
  // 0.
  const Case cases[] = {
      {"half outside on the left", {0, 3 * kPixel, 3 * kPixel / 2, kPixel}, 100},
      {"outside on the left and top", {0, 0, 3 * kPixel / 2, 3 * kPixel / 2}, 100},
      {"a quarter pixel of column 0 inside", {-kPixel / 2, 3 * kPixel, 3 * kPixel / 4, kPixel}, 0},
      {"three quarters of column 0, a quarter of column 1",
       {kPixel / 4, 3 * kPixel, kPixel / 2, kPixel},
       50},
      {"wholly outside on the left takes the edge pixel",
       {-20 * kPixel, 3 * kPixel, kPixel, kPixel},
       0},
      {"wholly outside on the right takes the edge pixel",
       {30 * kPixel, -9 * kPixel, kPixel, kPixel},
       200},
      {"zero radius takes the pixel under the point", {kPixel / 2, 2 * kPixel, 0, 0}, 200},
      {"negative radii count as zero", {kPixel / 2 - 1, 2 * kPixel, -kPixel, -5}, 0},
  };
  for (const Case& c : cases) {
    PF_Pixel out{};
    ASSERT_EQ(Area(world.pf(), c.box.x, c.box.y, c.box.rx, c.box.ry, out), PF_Err_NONE);
    EXPECT_EQ(out.red, c.expected) << c.name;
    EXPECT_EQ(out.alpha, 255) << c.name;
  }
}

TEST(AreaSample, RoundsIntegerMeansToNearestWithHalvesUp) {
  // The two pixels weigh the same, so odd sums end in a half: 0 and 3 give 1.5, stored as 2, and 0
  // and 1 give 0.5, stored as 1. Rounding halves to even would turn that 0.5 into 0.
  const World world = PaintedWorld<PF_Pixel16>(2, 1, [](int32_t x, int32_t) {
    return PF_Pixel16{uint16_t(x ? 3 : 0), uint16_t(x ? 1 : 0), uint16_t(x ? 2 : 0), 0};
  });
  PF_Pixel16 out{};
  ASSERT_EQ(Area(world.pf(), kPixel / 2, 0, kPixel, kPixel / 2, out), PF_Err_NONE);  // both pixels
  EXPECT_EQ(Argb(out), (std::array<uint16_t, 4>{2, 1, 1, 0}));  // 1.5, 0.5, 1.0, 0
}

// Radii of a box summed from the pixels and of one that needs the world's table, which each
// thread remembers: both must see the pixels as they are now.
constexpr PF_Fixed kPixelsAndTableRadii[] = {kPixel, 3 * kPixel};

TEST(AreaSample, SeesNewPixelsOnceTheyAreDeclaredChanged) {
  for (const PF_Fixed radius : kPixelsAndTableRadii) {
    World world = PaintedWorld<PF_Pixel>(8, 8, [](int32_t, int32_t) {
      return PF_Pixel{255, 10, 10, 10};
    });
    PF_Pixel out{};
    // This first sample matters beyond its own check: it lets the thread remember something about
    // the old pixels before they change.
    ASSERT_EQ(Area(world.pf(), 4 * kPixel, 4 * kPixel, radius, radius, out), PF_Err_NONE);
    EXPECT_EQ(out.red, 10);
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 8; ++x) world.at<PF_Pixel>(x, y).red = 90;
    }
    // Has to come after the writes and before the next sample. A sum kept from the first call
    // would still give 10.
    world.MarkPixelsChanged();
    ASSERT_EQ(Area(world.pf(), 4 * kPixel, 4 * kPixel, radius, radius, out), PF_Err_NONE);
    EXPECT_EQ(out.red, 90);
  }
}

TEST(AreaSample, AWorldInTheSamePlaceAsAGoneOneIsNotServedTheOldTable) {
  for (const PF_Fixed radius : kPixelsAndTableRadii) {
    // Worlds of one size made one after another tend to reuse the same addresses.
    for (const uint8_t value : {uint8_t{10}, uint8_t{20}, uint8_t{30}, uint8_t{40}}) {
      const World world = PaintedWorld<PF_Pixel>(8, 8, [value](int32_t, int32_t) {
        return PF_Pixel{255, value, 0, 0};
      });
      PF_Pixel out{};
      ASSERT_EQ(Area(world.pf(), 4 * kPixel, 4 * kPixel, radius, radius, out), PF_Err_NONE);
      // The value differs in each round, so a mean left over from an earlier world cannot pass by
      // chance.
      EXPECT_EQ(out.red, value);
    }
    // A world moved over another: the one it replaced goes, table and all.
    World world = PaintedWorld<PF_Pixel>(8, 8, [](int32_t, int32_t) {
      return PF_Pixel{255, 50, 0, 0};
    });
    for (const uint8_t value : {uint8_t{60}, uint8_t{70}}) {
      PF_Pixel out{};
      // Sampling before the assignment gives the thread old contents to remember: 50 in the first
      // round and 60 in the second. The sample after it must then give 60 and 70.
      ASSERT_EQ(Area(world.pf(), 4 * kPixel, 4 * kPixel, radius, radius, out), PF_Err_NONE);
      world = PaintedWorld<PF_Pixel>(8, 8, [value](int32_t, int32_t) {
        return PF_Pixel{255, value, 0, 0};
      });
      ASSERT_EQ(Area(world.pf(), 4 * kPixel, 4 * kPixel, radius, radius, out), PF_Err_NONE);
      EXPECT_EQ(out.red, value);
    }
  }
}

TEST(AreaSample, AWorldTheHostDidNotCreateIsAveragedTheSameWay) {
  const World world = NoiseWorld<PF_Pixel16>(12, 10, 5);
  std::vector<PF_Pixel16> pixels;
  for (int32_t y = 0; y < world.height(); ++y) {
    for (int32_t x = 0; x < world.width(); ++x) pixels.push_back(world.at<PF_Pixel16>(x, y));
  }
  PF_EffectWorld foreign = world.pf();
  // The pointer is taken once the vector is full, since a later push_back could move the pixels.
  // The vector must also outlive the samples below.
  foreign.data = pixels.data();
  // The copied pixels are packed without padding, so the row stride is the width times the pixel
  // size and may differ from the host's own.
  foreign.rowbytes = int32_t(sizeof(PF_Pixel16)) * world.width();
  // Confirms the premise of the test: the host does not recognise this record, so the loop below
  // really compares a foreign world with a known one.
  ASSERT_EQ(minihost::World::Find(&foreign), nullptr);
  for (const Box& b : kBoxes) {
    PF_Pixel16 from_table{}, from_foreign{};
    ASSERT_EQ(Area(world.pf(), b.x, b.y, b.rx, b.ry, from_table), PF_Err_NONE);
    ASSERT_EQ(Area(foreign, b.x, b.y, b.rx, b.ry, from_foreign), PF_Err_NONE);
    EXPECT_EQ(Argb(from_foreign), Argb(from_table));
  }
}

TEST(AreaSample, ACopyOfAWorldsRecordReadsTheWorldsPixels) {
  World world = PaintedWorld<PF_Pixel>(8, 8, [](int32_t, int32_t) {
    return PF_Pixel{255, 10, 0, 0};
  });
  const PF_EffectWorld copy = world.pf();  // as a parameter definition carries the layer
  PF_Pixel out{};
  ASSERT_EQ(Area(world.pf(), 4 * kPixel, 4 * kPixel, kPixel, kPixel, out), PF_Err_NONE);
  ASSERT_EQ(Area(copy, 4 * kPixel, 4 * kPixel, kPixel, kPixel, out), PF_Err_NONE);
  EXPECT_EQ(out.red, 10);
  world.at<PF_Pixel>(4, 4).red = 100;
  world.MarkPixelsChanged();
  // A radius of half a pixel covers pixel (4, 4) alone, so its 100 comes back undiluted. With
  // radius 1 that pixel would be one quarter of the area, and the mean would be (100 + 3 * 10) / 4
  // = 32.5.
  ASSERT_EQ(Area(copy, 4 * kPixel, 4 * kPixel, kPixel / 2, kPixel / 2, out), PF_Err_NONE);
  EXPECT_EQ(out.red, 100);
}

}  // namespace
