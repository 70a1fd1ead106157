// The samplers' SSE2 forms against their plain scalar forms, bit for bit: the bilinear sample,
// the box mean over the table, and the mean's division by a reciprocal. In a build with
// SPUMORA_SCALAR_SAMPLERS both sides are the scalar form and the comparisons still hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "minihost/sampling/area_table.h"
#include "minihost/sampling/area_table_mean.h"
#include "minihost/sampling/bilinear.h"
#include "minihost/sampling/box_mean_divide.h"
#include "minihost/sampling/deep_window_mean.h"
#include "minihost/sampling/narrow_box_mean.h"
#include "minihost/sampling/small_box_mean.h"
#include "minihost/sampling/table_box_mean.h"
#include "minihost_sampling_test_support.h"

namespace {

using namespace sampling_test;
using minihost::World;

constexpr PF_Fixed kPixel = 65536;

template <class Pixel>
bool SameBytes(const Pixel& a, const Pixel& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

template <class Pixel>
void ExpectBilinearFormsAgree() {
  for (const uint32_t seed : {1u, 2u, 3u}) {
    const World world = NoiseWorld<Pixel>(13 + int32_t(seed), 9, seed);
    uint32_t state = seed * 77;
    for (int i = 0; i < 3000; ++i) {
      const PF_Fixed x = PF_Fixed(Next(state) % uint32_t(17 * kPixel)) - 2 * kPixel;
      const PF_Fixed y = PF_Fixed(Next(state) % uint32_t(13 * kPixel)) - 2 * kPixel;
      Pixel fast{}, plain{};
      minihost::BilinearSample(world.pf(), x, y, fast);
      minihost::ScalarBilinearSample(world.pf(), x, y, plain);
      ASSERT_TRUE(SameBytes(fast, plain)) << x << "," << y;
    }
  }
}

TEST(SamplerFastPaths, BilinearSampleEqualsItsScalarFormAtEveryDepth) {
  ExpectBilinearFormsAgree<PF_Pixel>();
  ExpectBilinearFormsAgree<PF_Pixel16>();
  ExpectBilinearFormsAgree<PF_PixelFloat>();
}

// The 8-bit form regroups the integer sum into signed 16-bit products, which the weights' and
// channels' extremes would break first: every pair of weights among the ends, the middle and
// their neighbours, every corner from a set of channel values at its ends and middle (four sets
// at once, one per channel), then random taps and weights.
TEST(SamplerFastPaths, EightBitInterpolationEqualsTheScalarArithmeticAtTheExtremes) {
  namespace detail = minihost::bilinear_detail;
  const auto expect_same = [](const PF_Pixel(&taps)[4], int32_t fx, int32_t fy) {
    const detail::Taps t{reinterpret_cast<const uint8_t*>(&taps[0]),
                         reinterpret_cast<const uint8_t*>(&taps[1]),
                         reinterpret_cast<const uint8_t*>(&taps[2]),
                         reinterpret_cast<const uint8_t*>(&taps[3]),
                         fx,
                         fy};
    PF_Pixel plain{};
    detail::InterpolateScalar(t, plain);
    PF_Pixel fast{};
#if MINIHOST_SSE2_SAMPLERS
    detail::Interpolate(t, fast);
#else
    detail::InterpolateScalar(t, fast);
#endif
    return SameBytes(fast, plain);
  };
  constexpr int32_t kWeights[] = {0, 1, 2, 255, 256, 32767, 32768, 32769, 65279, 65534, 65535};
  constexpr uint8_t kValues[] = {0, 1, 2, 127, 128, 129, 253, 254, 255};
  constexpr size_t kCount = std::size(kValues);
  constexpr size_t kCorners = kCount * kCount * kCount * kCount;
  for (size_t combo = 0; combo < kCorners; ++combo) {
    PF_Pixel taps[4]{};
    for (size_t channel = 0; channel < 4; ++channel) {
      size_t code = (combo + channel * 1237) % kCorners;
      for (PF_Pixel& tap : taps) {
        reinterpret_cast<uint8_t*>(&tap)[channel] = kValues[code % kCount];
        code /= kCount;
      }
    }
    for (const int32_t fx : kWeights) {
      for (const int32_t fy : kWeights) {
        ASSERT_TRUE(expect_same(taps, fx, fy)) << "combo " << combo << " at " << fx << "," << fy;
      }
    }
  }
  uint32_t state = 99;
  for (int i = 0; i < 200000; ++i) {
    PF_Pixel taps[4];
    for (PF_Pixel& tap : taps) {
      const uint32_t bits = Next(state);
      std::memcpy(&tap, &bits, sizeof tap);
    }
    const auto fx = int32_t(Next(state) >> 16);
    const auto fy = int32_t(Next(state) >> 16);
    ASSERT_TRUE(expect_same(taps, fx, fy)) << fx << "," << fy;
  }
}

// The reference: BoxMean over exact integer sums straight from the pixels for the integer depths
// (any grouping of them gives the same doubles), over the table's own sums for float.
template <class Pixel>
Pixel ReferenceMean(const World& world,
                    const minihost::AreaTable<minihost::TableSumOf<Pixel>>& table,
                    const minihost::AxisCover& x, const minihost::AxisCover& y) {
  Pixel out{};
  if constexpr (std::is_floating_point_v<minihost::TableSumOf<Pixel>>) {
    minihost::BoxMean(
        x, y,
        [&table](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
          return table.RectSum(x0, y0, x1, y1);
        },
        out);
  } else {
    minihost::BoxMean(
        x, y,
        [&world](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
          return minihost::DirectRectSum<Pixel>(world.pf(), x0, y0, x1, y1);
        },
        out);
  }
  return out;
}

// Boxes from a pixel to wider than the world, partly outside it, on noise and on the brightest
// content; at 16 bits the widest are beyond what the wrapping table holds and are summed apart.
template <class Pixel>
void ExpectTableMeansAgree() {
  const World noise = NoiseWorld<Pixel>(300, 240, 11);
  const World bright = PaintedWorld<Pixel>(300, 240, [](int32_t, int32_t) {
    const auto top = std::numeric_limits<decltype(Pixel::alpha)>::max();
    return Pixel{top, top, top, top};
  });
  for (const World* world : {&noise, &bright}) {
    const auto table = minihost::BuildAreaTable<Pixel>(world->pf());
    uint32_t state = 5;
    for (int i = 0; i < 4000; ++i) {
      const PF_Fixed x = PF_Fixed(Next(state) % uint32_t(340 * kPixel)) - 20 * kPixel;
      const PF_Fixed y = PF_Fixed(Next(state) % uint32_t(280 * kPixel)) - 20 * kPixel;
      const uint32_t widest = i % 10 == 0 ? 200 : 12;
      const PF_Fixed rx = PF_Fixed(Next(state) % (widest * uint32_t(kPixel)));
      const PF_Fixed ry = PF_Fixed(Next(state) % (widest * uint32_t(kPixel)));
      const minihost::AxisCover across = minihost::CoverAxis(x, rx, world->width());
      const minihost::AxisCover down = minihost::CoverAxis(y, ry, world->height());
      Pixel fast{};
      minihost::TableBoxMean(table, world->pf(), across, down, fast);
      const Pixel plain = ReferenceMean<Pixel>(*world, table, across, down);
      ASSERT_TRUE(SameBytes(fast, plain)) << "box " << rx << "x" << ry << " at " << x << "," << y;
      Pixel sampled{};
      ASSERT_EQ(Area(world->pf(), x, y, rx, ry, sampled), PF_Err_NONE);
      ASSERT_TRUE(SameBytes(sampled, plain))
          << "box " << rx << "x" << ry << " at " << x << "," << y;
    }
  }
}

TEST(SamplerFastPaths, TableBoxMeanEqualsTheScalarBoxMeanAtEveryDepth) {
  ExpectTableMeansAgree<PF_Pixel>();
  ExpectTableMeansAgree<PF_Pixel16>();
  ExpectTableMeansAgree<PF_PixelFloat>();
}

// The pixel sums of small boxes in lanes against the scalar sums: every box of up to the 64 cells
// they take (and the larger ones both refuse), partly covered cells on every side, on noise and on
// the brightest content.
template <class Pixel>
void ExpectSmallBoxFormsAgree() {
  const World noise = NoiseWorld<Pixel>(40, 30, 17);
  const World bright = PaintedWorld<Pixel>(40, 30, [](int32_t, int32_t) {
    const auto top = std::numeric_limits<decltype(Pixel::alpha)>::max();
    return Pixel{top, top, top, top};
  });
  constexpr int64_t kCells = minihost::kSmallBoxCells;
  for (const World* world : {&noise, &bright}) {
    uint32_t state = 8;
    for (int i = 0; i < 20000; ++i) {
      const PF_Fixed x = PF_Fixed(Next(state) % uint32_t(44 * kPixel)) - 2 * kPixel;
      const PF_Fixed y = PF_Fixed(Next(state) % uint32_t(34 * kPixel)) - 2 * kPixel;
      const PF_Fixed rx = PF_Fixed(Next(state) % uint32_t(5 * kPixel));
      const PF_Fixed ry = PF_Fixed(Next(state) % uint32_t(5 * kPixel));
      const minihost::AxisCover across = minihost::CoverAxis(x, rx, world->width());
      const minihost::AxisCover down = minihost::CoverAxis(y, ry, world->height());
      Pixel fast{}, plain{};
      const bool fast_taken = minihost::SmallBoxMean(world->pf(), across, down, fast, kCells);
      const bool plain_taken =
          minihost::ScalarSmallBoxMean(world->pf(), across, down, plain, kCells);
      ASSERT_EQ(fast_taken, plain_taken);
      ASSERT_TRUE(SameBytes(fast, plain)) << "box " << rx << "x" << ry << " at " << x << "," << y;
    }
  }
}

TEST(SamplerFastPaths, SmallBoxMeanEqualsItsScalarFormAtTheIntegerDepths) {
  ExpectSmallBoxFormsAgree<PF_Pixel>();
  ExpectSmallBoxFormsAgree<PF_Pixel16>();
}

// The boxes summed by whole rows against the scalar sums: every width up to one beyond the
// widest they take, heights to beyond their cell limit, partly covered cells on every side, boxes
// wholly outside, on noise and on the brightest content, in worlds of one pixel, one row and one
// column, and in worlds whose rows are packed with no padding, held in memory that ends at the
// last pixel (so that a read beyond the world would leave the allocation, which ASan reports).
#if MINIHOST_SSE2_SAMPLERS
// Whether the whole-row form must take the box: at 8 bits every box within its limits; at 16 bits
// those whose total SmallBoxFits allows and whose rows lie inside the world's memory read as the
// window's width (others may go either way).
template <class Pixel>
bool MustTake(const PF_EffectWorld& world, const minihost::AxisSpan& across,
              const minihost::AxisSpan& down) {
  if constexpr (sizeof(Pixel::alpha) == 1) {
    return across.cells <= minihost::kNarrowBoxColumns &&
           across.cells * down.cells <= minihost::kNarrowBoxCells;
  } else {
    return across.cells <= minihost::kDeepWindowColumns &&
           across.cells * down.cells <= minihost::kSmallBoxCells &&
           minihost::SmallBoxFits<Pixel>(minihost::CoverOfSpan(across), minihost::CoverOfSpan(down),
                                         minihost::kSmallBoxCells) &&
           across.first + (across.cells <= 4 ? 4 : minihost::kDeepWindowColumns) <= world.width;
  }
}

template <class Pixel>
bool NarrowForm(const PF_EffectWorld& world, const minihost::AxisSpan& across,
                const minihost::AxisSpan& down, Pixel& out) {
  if constexpr (sizeof(Pixel::alpha) == 1) {
    return minihost::NarrowBoxMeanLanes(world, across, down, out, minihost::kNarrowBoxCells);
  } else {
    return minihost::NarrowBoxMeanLanes(world, across, down, out);
  }
}
#endif

template <class Pixel>
void ExpectNarrowBoxFormsAgree() {
#if MINIHOST_SSE2_SAMPLERS
  constexpr int64_t kCells =
      sizeof(Pixel::alpha) == 1 ? minihost::kNarrowBoxCells : minihost::kSmallBoxCells;
  const auto top = std::numeric_limits<decltype(Pixel::alpha)>::max();
  const Pixel untouched{1, 2, 3, 4};
  struct Case {
    int32_t width, height;
    bool brightest;
  };
  const Case cases[] = {{40, 30, false}, {40, 30, true}, {1, 1, false},   {1, 1, true},
                        {23, 1, false},  {1, 19, true},  {3, 300, false}, {2, 300, true}};
  for (const Case& c : cases) {
    for (const bool padded : {true, false}) {
      const World world = c.brightest ? PaintedWorld<Pixel>(c.width, c.height,
                                                            [top](int32_t, int32_t) {
                                                              return Pixel{top, top, top, top};
                                                            })
                                      : NoiseWorld<Pixel>(c.width, c.height, 17);
      const PackedWorld<Pixel> packed = PackedNoise<Pixel>(c.width, c.height, 23, c.brightest);
      const PF_EffectWorld& pf = padded ? world.pf() : packed.world;
      uint32_t state = 8;
      int taken = 0;
      for (int i = 0; i < 20000; ++i) {
        const PF_Fixed x = PF_Fixed(Next(state) % uint32_t((c.width + 8) * kPixel)) - 4 * kPixel;
        const PF_Fixed y = PF_Fixed(Next(state) % uint32_t((c.height + 8) * kPixel)) - 4 * kPixel;
        const PF_Fixed rx = PF_Fixed(Next(state) % uint32_t(9 * kPixel));
        const PF_Fixed ry = i % 8 == 0 ? PF_Fixed(Next(state) % uint32_t(140 * kPixel))
                                       : PF_Fixed(Next(state) % uint32_t(9 * kPixel));
        const minihost::AxisSpan across = minihost::SpanAxis(x, rx, c.width);
        const minihost::AxisSpan down = minihost::SpanAxis(y, ry, c.height);
        Pixel fast = untouched, plain{};
        const bool fast_taken = NarrowForm(pf, across, down, fast);
        ASSERT_TRUE(fast_taken || !MustTake<Pixel>(pf, across, down));
        if (!fast_taken) {
          ASSERT_TRUE(SameBytes(fast, untouched));
          continue;
        }
        ++taken;
        ASSERT_TRUE(minihost::ScalarSmallBoxMean(pf, minihost::CoverOfSpan(across),
                                                 minihost::CoverOfSpan(down), plain, kCells));
        ASSERT_TRUE(SameBytes(fast, plain))
            << c.width << "x" << c.height << " box " << rx << "x" << ry << " at " << x << "," << y;
      }
      // At 16 bits a world narrower than the window takes the form only where its rows, padded,
      // hold a window's bytes.
      if (sizeof(Pixel::alpha) == 1) {
        EXPECT_GT(taken, 10000) << c.width << "x" << c.height;
      } else if (c.width >= 4) {
        EXPECT_GT(taken, 2000) << c.width << "x" << c.height;
      }
    }
  }
#endif
}

TEST(SamplerFastPaths, NarrowBoxMeanEqualsTheScalarSumsAtTheIntegerDepths) {
  if constexpr (!minihost::kVectorSamplers) GTEST_SKIP() << "scalar samplers only";
  ExpectNarrowBoxFormsAgree<PF_Pixel>();
  ExpectNarrowBoxFormsAgree<PF_Pixel16>();
}

// The reciprocal's guess against the plain division: means of every kind, exact halves and the
// doubles beside them, where a guess left unchecked would round the wrong way.
template <class Pixel>
void ExpectMeansOfTheReciprocalArePlainDivisions(double largest) {
  using Depth = minihost::SampleDepth<Pixel>;
  uint32_t state = 42;
  int checked = 0;
  for (int i = 0; i < 400000; ++i) {
    const double extent = double(1 + Next(state) % 4000000) * double(1 + Next(state) % 70000);
    double total;
    switch (i % 4) {
      case 0:  // any mean
        total = std::floor(double(Next(state)) / 4294967296.0 * largest * extent);
        break;
      case 1:  // an exact half, when the extent is even
        total = (double(Next(state) % uint32_t(largest)) + 0.5) * extent;
        break;
      case 2:  // beside a half
        total = std::nextafter((double(Next(state) % uint32_t(largest)) + 0.5) * extent,
                               (i & 8) ? 0.0 : 1e300);
        break;
      default:  // an exact mean
        total = double(Next(state) % uint32_t(largest + 1)) * extent;
        break;
    }
    const double reciprocal = 1 / extent;
    const auto fast = minihost::MeanChannel<Pixel>(total, extent, reciprocal);
    const auto plain = Depth::FromMean(total / extent);
    ASSERT_EQ(fast, plain) << total << " / " << extent;
    ++checked;
  }
  EXPECT_EQ(checked, 400000);
}

TEST(SamplerFastPaths, MeansFromTheReciprocalAreThePlainDivisions) {
  ExpectMeansOfTheReciprocalArePlainDivisions<PF_Pixel>(255);
  ExpectMeansOfTheReciprocalArePlainDivisions<PF_Pixel16>(65535);
}

// A float layer with one NaN or infinite pixel: each metal-sized box around every pixel centre
// gives the direct mean of its own pixels, non-finite exactly where the box holds the bad pixel.
// The channels are multiples of 1/64, so every sum is exact and the table and the direct sums
// agree to the bit.
void ExpectOneBadPixelStaysInItsBoxes(float bad) {
  constexpr int32_t kWidth = 64, kHeight = 48, kBadX = 21, kBadY = 30;
  uint32_t state = 9;
  World world = PaintedWorld<PF_PixelFloat>(kWidth, kHeight, [&state](int32_t x, int32_t y) {
    const auto channel = [&state] { return float(Next(state) % 97) / 64.0f; };
    PF_PixelFloat p{channel(), channel(), channel(), channel()};
    if (x == kBadX && y == kBadY) p.green = std::numeric_limits<float>::quiet_NaN();
    return p;
  });
  world.at<PF_PixelFloat>(kBadX, kBadY).green = bad;
  world.MarkPixelsChanged();
  const PF_Fixed radii[] = {0, kPixel / 2, kPixel + 1234, 3 * kPixel, 7 * kPixel + 40000};
  for (const PF_Fixed radius : radii) {
    for (int32_t py = 0; py < kHeight; ++py) {
      for (int32_t px = 0; px < kWidth; ++px) {
        const PF_Fixed x = px * kPixel + kPixel / 3, y = py * kPixel;
        const minihost::AxisCover across = minihost::CoverAxis(x, radius, kWidth);
        const minihost::AxisCover down = minihost::CoverAxis(y, radius, kHeight);
        PF_PixelFloat direct{};
        minihost::BoxMean(
            across, down,
            [&world](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
              return minihost::DirectRectSum<PF_PixelFloat>(world.pf(), x0, y0, x1, y1);
            },
            direct);
        PF_PixelFloat got{};
        ASSERT_EQ(Area(world.pf(), x, y, radius, radius, got), PF_Err_NONE);
        const bool holds_bad =
            across.runs[0].begin <= kBadX && kBadX < across.runs[size_t(across.count - 1)].end &&
            down.runs[0].begin <= kBadY && kBadY < down.runs[size_t(down.count - 1)].end;
        const std::string where = "box " + std::to_string(radius) + " at " + std::to_string(px) +
                                  "," + std::to_string(py);
        ASSERT_EQ(!std::isfinite(got.green), holds_bad) << where;
        ASSERT_TRUE(std::isfinite(got.alpha) && std::isfinite(got.red) && std::isfinite(got.blue))
            << where;
        if (holds_bad) {
          ASSERT_EQ(std::isnan(got.green), std::isnan(direct.green)) << where;
          direct.green = got.green;
        }
        ASSERT_TRUE(SameBytes(got, direct)) << where;
      }
    }
  }
}

TEST(AreaSample, ANonFinitePixelSpoilsOnlyTheBoxesThatHoldIt) {
  ExpectOneBadPixelStaysInItsBoxes(std::numeric_limits<float>::quiet_NaN());
  ExpectOneBadPixelStaysInItsBoxes(std::numeric_limits<float>::infinity());
  ExpectOneBadPixelStaysInItsBoxes(-std::numeric_limits<float>::infinity());
}

}  // namespace
