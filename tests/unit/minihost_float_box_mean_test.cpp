// The float box means summed from the pixels: each form's lanes against its scalar twin bit for
// bit, and the sampler's means (by window or by runs, as it picks them) against the exact mean of
// each box (formed in integers), which they must come at least as close to as the summed-area
// table's means that they replace.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "minihost/sampling/area_table.h"
#include "minihost/sampling/area_table_mean.h"
#include "minihost/sampling/float_box_mean.h"
#include "minihost_sampling_test_support.h"

namespace {

using namespace sampling_test;
using minihost::World;

constexpr PF_Fixed kPixel = 65536;

uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

// A non-negative integer in 32-bit digits, least significant first, wide enough for any float
// times a box's weights and extent.
struct Exact {
  std::array<uint64_t, 20> digits{};
};

// Adds piece * 2^bit, piece below 2^32.
void AddPiece(Exact& to, uint64_t piece, int bit) {
  const auto word = size_t(bit / 32);
  uint64_t carry = piece << (bit % 32);
  for (size_t i = word; carry != 0; ++i) {
    const uint64_t sum = to.digits.at(i) + (carry & 0xFFFFFFFFu);
    to.digits[i] = sum & 0xFFFFFFFFu;
    carry = (carry >> 32) + (sum >> 32);
  }
}

// Adds a * b * 2^bit, in 16-bit pieces of each factor.
void AddProduct(Exact& to, uint64_t a, uint64_t b, int bit) {
  for (int i = 0; i < 64 && (a >> i) != 0; i += 16) {
    for (int j = 0; j < 64 && (b >> j) != 0; j += 16) {
      AddPiece(to, ((a >> i) & 0xFFFF) * ((b >> j) & 0xFFFF), bit + i + j);
    }
  }
}

void Add(Exact& to, const Exact& from) {
  for (size_t i = 0; i < from.digits.size(); ++i) AddPiece(to, from.digits[i], int(32 * i));
}

int Compare(const Exact& a, const Exact& b) {
  for (size_t i = a.digits.size(); i-- > 0;) {
    if (a.digits[i] != b.digits[i]) return a.digits[i] < b.digits[i] ? -1 : 1;
  }
  return 0;
}

// |a - b|.
Exact Distance(const Exact& a, const Exact& b) {
  const bool a_larger = Compare(a, b) >= 0;
  const Exact& big = a_larger ? a : b;
  const Exact& small = a_larger ? b : a;
  Exact out;
  int64_t borrow = 0;
  for (size_t i = 0; i < out.digits.size(); ++i) {
    int64_t digit = int64_t(big.digits[i]) - int64_t(small.digits[i]) - borrow;
    borrow = digit < 0 ? 1 : 0;
    out.digits[i] = uint64_t(digit + (borrow << 32));
  }
  return out;
}

// A finite float as sign, integer significand and power of two: value = significand *
// 2^(power - 149), power >= 0.
struct FloatParts {
  bool negative;
  uint64_t significand;
  int power;
};

FloatParts PartsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const auto exponent = int((bits >> 23) & 0xFF);
  const uint32_t fraction = bits & 0x7FFFFF;
  if (exponent == 0) return FloatParts{(bits >> 31) != 0, fraction, 0};
  return FloatParts{(bits >> 31) != 0, fraction | 0x800000u, exponent - 1};
}

// A box's exact weighted total, as its positive and negative parts, in units of 2^-149 of a
// channel value times the weights' units, and its extent.
struct ExactTotal {
  Exact positive;
  Exact negative;
  uint64_t extent;
};

ExactTotal ExactTotalOf(const World& world, const minihost::AxisCover& x,
                        const minihost::AxisCover& y, float PF_PixelFloat::*channel) {
  ExactTotal total{{}, {}, uint64_t(x.extent) * uint64_t(y.extent)};
  for (int32_t j = 0; j < y.count; ++j) {
    const minihost::CellRun& ry = y.runs[size_t(j)];
    for (int32_t row = ry.begin; row < ry.end; ++row) {
      for (int32_t i = 0; i < x.count; ++i) {
        const minihost::CellRun& rx = x.runs[size_t(i)];
        for (int32_t column = rx.begin; column < rx.end; ++column) {
          const FloatParts p = PartsOf(world.at<PF_PixelFloat>(column, row).*channel);
          AddProduct(p.negative ? total.negative : total.positive,
                     uint64_t(rx.weight) * uint64_t(ry.weight), p.significand, p.power);
        }
      }
    }
  }
  return total;
}

// |mean * extent - total|, the mean's distance from the exact mean times the extent.
Exact ErrorOf(float mean, const ExactTotal& total) {
  const FloatParts m = PartsOf(mean);
  Exact scaled;
  AddProduct(scaled, m.significand, total.extent, m.power);
  Exact above = total.negative, below = total.positive;  // mean * extent - total = above - below
  Add(m.negative ? below : above, scaled);
  return Distance(above, below);
}

// The mean as the sampler formed it from the table before.
PF_PixelFloat TableMean(const minihost::AreaTable<double>& table, const minihost::AxisCover& x,
                        const minihost::AxisCover& y) {
  PF_PixelFloat out{};
  minihost::BoxMean(
      x, y,
      [&table](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        return table.RectSum(x0, y0, x1, y1);
      },
      out);
  return out;
}

float FloatWithin(uint32_t& state, int lowest_power, int highest_power, bool signed_values) {
  const float fraction = float(Next(state) >> 8) / float(1u << 24);
  const int power = lowest_power + int(Next(state) % uint32_t(highest_power - lowest_power + 1));
  const float value = std::ldexp(fraction, power);
  return signed_values && (Next(state) & 1) ? -value : value;
}

struct Layer {
  const char* name;
  float (*value)(uint32_t& state, int32_t x, int32_t y);
};

// Layers whose values carry every bit of a float, so that the table's running sums round.
const Layer kLayers[] = {
    {"values in [0, 1) of every size down to 2^-20",
     [](uint32_t& state, int32_t, int32_t) { return FloatWithin(state, -20, 0, false); }},
    {"HDR, negatives, up to 2^14",
     [](uint32_t& state, int32_t, int32_t) { return FloatWithin(state, -12, 14, true); }},
    {"a few huge values among ordinary ones",
     [](uint32_t& state, int32_t x, int32_t y) {
       if ((x * 7 + y * 13) % 97 == 0) return (x + y) % 2 ? 3.0e38f : -1.0e30f;
       return FloatWithin(state, -8, 0, false);
     }},
    {"denormals and tiny values beside ordinary ones",
     [](uint32_t& state, int32_t x, int32_t y) {
       if ((x / 16 + y / 16) % 2 == 0) return FloatWithin(state, -149, -120, true);
       return FloatWithin(state, -4, 1, false);
     }},
};

// Boxes of one pixel to more cells than the pixel sums take, with fractional centres and radii,
// inside, across every edge and wholly outside (where the nearest edge pixel stands for them).
struct BoxCase {
  PF_Fixed x, y, rx, ry;
};

std::vector<BoxCase> TestBoxes(int32_t width, int32_t height) {
  const PF_Fixed radii[] = {0,
                            1,
                            kPixel / 3,
                            kPixel / 2,
                            kPixel + 777,
                            3 * kPixel / 2,
                            2 * kPixel + 12345,
                            3 * kPixel + 5,
                            4 * kPixel - 1,
                            7 * kPixel + 40000,
                            12 * kPixel + 3};
  std::vector<BoxCase> boxes;
  uint32_t state = 41;
  for (const PF_Fixed rx : radii) {
    for (const PF_Fixed ry : radii) {
      for (int i = 0; i < 12; ++i) {
        const PF_Fixed x = PF_Fixed(Next(state) % uint32_t((width + 8) * kPixel)) - 4 * kPixel;
        const PF_Fixed y = PF_Fixed(Next(state) % uint32_t((height + 8) * kPixel)) - 4 * kPixel;
        boxes.push_back({x, y, rx, ry});
      }
      boxes.push_back({-9 * kPixel, height * kPixel / 2, rx, ry});
      boxes.push_back({(width - 1) * kPixel + kPixel / 3, (height + 30) * kPixel, rx, ry});
    }
  }
  return boxes;
}

TEST(FloatBoxMean, IsAtLeastAsCloseToTheExactMeanAsTheTables) {
  constexpr int32_t kWidth = 320, kHeight = 200;
  for (const Layer& layer : kLayers) {
    uint32_t state = 7;
    const World world = PaintedWorld<PF_PixelFloat>(kWidth, kHeight, [&](int32_t x, int32_t y) {
      const float a = layer.value(state, x, y), r = layer.value(state, x, y);
      const float g = layer.value(state, x, y), b = layer.value(state, x, y);
      return PF_PixelFloat{a, r, g, b};
    });
    const auto table = minihost::BuildAreaTable<PF_PixelFloat>(world.pf());
    int closer = 0, summed = 0;
    for (const BoxCase& box : TestBoxes(kWidth, kHeight)) {
      const minihost::AxisCover across = minihost::CoverAxis(box.x, box.rx, kWidth);
      const minihost::AxisCover down = minihost::CoverAxis(box.y, box.ry, kHeight);
      PF_PixelFloat got{};
      ASSERT_EQ(Area(world.pf(), box.x, box.y, box.rx, box.ry, got), PF_Err_NONE);
      const PF_PixelFloat before = TableMean(table, across, down);
      const bool from_pixels =
          minihost::FloatBoxCells(across, down) <= minihost::kFloatPixelSumCells;
      summed += from_pixels ? 1 : 0;
      for (const auto channel : minihost::kChannels<PF_PixelFloat>) {
        const std::string where = std::string(layer.name) + ", box " + std::to_string(box.rx) +
                                  "x" + std::to_string(box.ry) + " at " + std::to_string(box.x) +
                                  "," + std::to_string(box.y);
        ASSERT_TRUE(std::isfinite(got.*channel)) << where;
        if (!from_pixels) {
          ASSERT_EQ(got.*channel, before.*channel) << where << ": the table's mean";
          continue;
        }
        const ExactTotal total = ExactTotalOf(world, across, down, channel);
        const int order = Compare(ErrorOf(got.*channel, total), ErrorOf(before.*channel, total));
        ASSERT_LE(order, 0) << where << ": " << got.*channel << " against the table's "
                            << before.*channel;
        closer += order < 0 ? 1 : 0;
        // On these layers it is the nearest float: neither neighbour is closer.
        for (const float toward :
             {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}) {
          const float neighbour = std::nextafter(got.*channel, toward);
          ASSERT_GE(Compare(ErrorOf(neighbour, total), ErrorOf(got.*channel, total)), 0)
              << where << ": " << neighbour << " is nearer than " << got.*channel;
        }
      }
    }
    EXPECT_GT(summed, 1000) << layer.name;
    // Each layer has boxes whose table mean is off and whose own sums are not.
    EXPECT_GT(closer, 0) << layer.name;
  }
}

// The lanes against the scalar form, over boxes of up to one beyond the cells they take, on
// ordinary and extreme values: NaN, infinities, the largest floats, denormals, negative zero.
constexpr float kExtremes[] = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min(),
                               -0.0f,
                               1.0e-40f};

TEST(FloatBoxMean, LanesGiveTheScalarSumsBits) {
  uint32_t state = 3;
  const World world = PaintedWorld<PF_PixelFloat>(48, 40, [&state](int32_t, int32_t) {
    const auto channel = [&state] {
      const uint32_t pick = Next(state) % 64;
      return pick < std::size(kExtremes) ? kExtremes[pick] : FloatWithin(state, -30, 10, true);
    };
    const float a = channel(), r = channel(), g = channel(), b = channel();
    return PF_PixelFloat{a, r, g, b};
  });
  for (int i = 0; i < 20000; ++i) {
    const PF_Fixed x = PF_Fixed(Next(state) % uint32_t(52 * kPixel)) - 2 * kPixel;
    const PF_Fixed y = PF_Fixed(Next(state) % uint32_t(44 * kPixel)) - 2 * kPixel;
    const PF_Fixed rx = PF_Fixed(Next(state) % uint32_t(9 * kPixel));
    const PF_Fixed ry = PF_Fixed(Next(state) % uint32_t(9 * kPixel));
    const minihost::AxisCover across = minihost::CoverAxis(x, rx, world.width());
    const minihost::AxisCover down = minihost::CoverAxis(y, ry, world.height());
    PF_PixelFloat lanes{1, 2, 3, 4}, scalar{1, 2, 3, 4};
    const bool lanes_taken = minihost::FloatBoxMean(world.pf(), across, down, lanes);
    ASSERT_EQ(lanes_taken, minihost::ScalarFloatBoxMean(world.pf(), across, down, scalar));
    ASSERT_EQ(lanes_taken, minihost::FloatBoxCells(across, down) <= minihost::kFloatPixelSumCells);
    const std::string where = "box " + std::to_string(rx) + "x" + std::to_string(ry) + " at " +
                              std::to_string(x) + "," + std::to_string(y);
    for (const auto channel : minihost::kChannels<PF_PixelFloat>) {
      if (std::isnan(scalar.*channel)) {
        ASSERT_TRUE(std::isnan(lanes.*channel)) << where;
      } else {
        ASSERT_EQ(std::memcmp(&(lanes.*channel), &(scalar.*channel), sizeof(float)), 0)
            << where << ": " << lanes.*channel << " against " << scalar.*channel;
      }
    }
  }
}

// The window form's lanes against its scalar twin, on the extremes beside and inside the box,
// and in a world whose rows are packed with no padding, held in memory that ends at the last
// pixel: there a window past the last row's end is summed by the twin (a read beyond the world
// would leave the allocation, which ASan reports). Boxes of up to one column and cell beyond
// what the window takes, which it declines.
TEST(FloatBoxMean, WindowLanesGiveTheScalarTwinsBits) {
  constexpr int32_t kWidth = 37, kHeight = 29;
  uint32_t state = 5;
  std::vector<PF_PixelFloat> pixels(size_t(kWidth) * kHeight);
  for (PF_PixelFloat& p : pixels) {
    const auto channel = [&state] {
      const uint32_t pick = Next(state) % 48;
      return pick < std::size(kExtremes) ? kExtremes[pick] : FloatWithin(state, -30, 10, true);
    };
    const float a = channel(), r = channel(), g = channel(), b = channel();
    p = PF_PixelFloat{a, r, g, b};
  }
  PF_EffectWorld packed{};
  packed.data = pixels.data();
  packed.rowbytes = kWidth * int32_t(sizeof(PF_PixelFloat));
  packed.width = kWidth;
  packed.height = kHeight;
  int taken = 0;
  for (int i = 0; i < 40000; ++i) {
    const PF_Fixed x = PF_Fixed(Next(state) % uint32_t((kWidth + 4) * kPixel)) - 2 * kPixel;
    const PF_Fixed y = PF_Fixed(Next(state) % uint32_t((kHeight + 4) * kPixel)) - 2 * kPixel;
    const PF_Fixed rx = PF_Fixed(Next(state) % uint32_t(5 * kPixel));
    const PF_Fixed ry = PF_Fixed(Next(state) % uint32_t(i % 4 == 0 ? 40 * kPixel : 5 * kPixel));
    const minihost::AxisSpan across = minihost::SpanAxis(x, rx, kWidth);
    const minihost::AxisSpan down = minihost::SpanAxis(y, ry, kHeight);
    PF_PixelFloat lanes{1, 2, 3, 4}, scalar{1, 2, 3, 4};
    const bool fits = across.cells <= minihost::kFloatWindowColumns &&
                      int64_t{across.cells} * down.cells <= minihost::kFloatPixelSumCells;
    ASSERT_EQ(minihost::FloatWindowMean(packed, across, down, lanes), fits);
    const std::string where = "box " + std::to_string(rx) + "x" + std::to_string(ry) + " at " +
                              std::to_string(x) + "," + std::to_string(y);
    if (!fits) {
      ASSERT_EQ(std::memcmp(&lanes, &scalar, sizeof lanes), 0) << where << ": written";
      continue;
    }
    ++taken;
    minihost::ScalarFloatWindowMean(packed, across, down, scalar);
    for (const auto channel : minihost::kChannels<PF_PixelFloat>) {
      if (std::isnan(scalar.*channel)) {
        ASSERT_TRUE(std::isnan(lanes.*channel)) << where;
      } else {
        ASSERT_EQ(std::memcmp(&(lanes.*channel), &(scalar.*channel), sizeof(float)), 0)
            << where << ": " << lanes.*channel << " against " << scalar.*channel;
      }
    }
  }
  EXPECT_GT(taken, 10000);
}

}  // namespace
