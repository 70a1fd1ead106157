/*
 * Checks what Shade does to a pixel's colour separately from the alpha factor it returns, at three
 * pixel depths. The colour tables run on a copy of each sample, because Shade edits the pixel in
 * place, and compare all four channels. The factor table is shared by the depths and looks only at
 * the return value. Integer depths must match exactly, while float has its own loop that allows
 * rounding.
 */
#include <gtest/gtest.h>

#include <vector>

#include "raster/shade.h"
#include "raster_test_host.h"

namespace spumora {
namespace {

using raster_test::Argb;

// Pixels are written alpha, red, green, blue. The expected alpha equals the sample's in every row,
// so a shading that touched alpha would fail.
template <class Pixel>
struct ShadeCase {
  const char* name;
  ShadingType shading;
  double q;
  Pixel sample;
  Pixel expected;
};

template <class Pixel>
void ExpectColours(const std::vector<ShadeCase<Pixel>>& cases) {
  for (const ShadeCase<Pixel>& c : cases) {
    Pixel p = c.sample;
    // The returned factor is dropped here; m = 1.0 is only a filler, since ShadeAlphaFactor covers
    // it.
    Shade(p, c.q, 1.0, c.shading);
    EXPECT_EQ(Argb(p), Argb(c.expected)) << c.name;
  }
}

TEST(ShadeColour, EightBit) {
  ExpectColours<PF_Pixel>({
      {"none", kShadingNone, 0.5, {200, 100, 0, 255}, {200, 100, 0, 255}},
      {"lighten at q = 0.5 moves half way to full, truncated",
       kShadingLighten,
       0.5,
       {200, 100, 0, 255},
       {200, 177, 127, 255}},
      {"lighten stops at full beyond q = 1",
       kShadingLighten,
       2.0,
       {200, 100, 0, 255},
       {200, 255, 255, 255}},
      {"lighten in 32-bit floats (double steps give 166)",
       kShadingLighten,
       0.59447,
       {200, 38, 38, 38},
       {200, 167, 167, 167}},
      {"darken at q = 0.25 keeps three quarters, truncated",
       kShadingDarken,
       0.25,
       {200, 200, 3, 255},
       {200, 150, 2, 191}},
      {"darken reaches black beyond q = 1",
       kShadingDarken,
       1.5,
       {200, 200, 3, 255},
       {200, 0, 0, 0}},
      {"darken in 32-bit floats (double steps give 2 and 0)",
       kShadingDarken,
       0.6,
       {200, 5, 5, 5},
       {200, 1, 1, 1}},
      {"fade inwards leaves colour", kShadingFadeInwards, 0.5, {200, 1, 2, 3}, {200, 1, 2, 3}},
      {"fade outwards leaves colour", kShadingFadeOutwards, 0.5, {200, 1, 2, 3}, {200, 1, 2, 3}},
  });
}

// Full intensity at this depth is 32768, not 65535. Lighten takes half the remaining 31768 from
// 1000 to reach 16884; darken turns 1001 into 750.75, truncated to 750.
TEST(ShadeColour, SixteenBit) {
  ExpectColours<PF_Pixel16>({
      {"lighten at q = 0.5 toward 32768",
       kShadingLighten,
       0.5,
       {32768, 1000, 0, 32768},
       {32768, 16884, 16384, 32768}},
      {"lighten stops at 32768",
       kShadingLighten,
       3.0,
       {32768, 1000, 0, 32768},
       {32768, 32768, 32768, 32768}},
      {"darken at q = 0.25", kShadingDarken, 0.25, {32768, 32768, 3, 1001}, {32768, 24576, 2, 750}},
      {"darken beyond q = 1", kShadingDarken, 1.0001, {32768, 32768, 3, 1001}, {32768, 0, 0, 0}},
  });
}

TEST(ShadeColour, Float) {
  // Float lighten adds q itself instead of a share of the remaining distance, so 1.5 becomes 2.0
  // and stays above 1. Darken still multiplies by 1 - q, floored at zero: q = 4 gives 0, not a
  // negative colour.
  const std::vector<ShadeCase<PF_PixelFloat>> cases = {
      {"lighten adds q: 0.2 becomes 0.7",
       kShadingLighten,
       0.5,
       {1, 0.2f, 0, 1.5f},
       {1, 0.7f, 0.5f, 2.0f}},
      {"lighten has no limit", kShadingLighten, 2.0, {1, 0.2f, 0, 1.5f}, {1, 2.2f, 2.0f, 3.5f}},
      {"darken at q = 0.25", kShadingDarken, 0.25, {1, 0.8f, 0, 2.0f}, {1, 0.6f, 0, 1.5f}},
      {"darken beyond q = 1", kShadingDarken, 4.0, {1, 0.8f, 0, 2.0f}, {1, 0, 0, 0}},
      {"none", kShadingNone, 0.5, {1, 0.8f, 0, 2.0f}, {1, 0.8f, 0, 2.0f}},
  };
  for (const auto& c : cases) {
    PF_PixelFloat p = c.sample;
    Shade(p, c.q, 1.0, c.shading);
    const auto got = Argb(p);
    const auto want = Argb(c.expected);
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_FLOAT_EQ(got[i], want[i]) << c.name << ", channel " << i;
  }
}

struct FactorCase {
  ShadingType shading;
  double q;
  double m;
  double expected;
};

// The alpha factor does not depend on the depth; every depth is run from the same table.
template <class Pixel>
void ExpectFactors(const std::vector<FactorCase>& cases) {
  for (const FactorCase& c : cases) {
    // The pixel's content plays no part in this check, so a zeroed one will do.
    Pixel p{};
    EXPECT_DOUBLE_EQ(Shade(p, c.q, c.m, c.shading), c.expected)
        << "shading " << c.shading << " q " << c.q;
  }
}

// Fade inwards returns m x q x q, so 0.8 at q = 0.5 gives 0.2. Fade outwards returns m x (1 - q),
// so 0.8 at q = 0.25 gives 0.6. The other shadings return m unchanged.
TEST(ShadeAlphaFactor, IsMOrScaledByQSquaredOrOneMinusQAtEveryDepth) {
  const std::vector<FactorCase> cases = {
      {kShadingNone, 0.5, 0.8, 0.8},
      {kShadingLighten, 0.5, 0.8, 0.8},
      {kShadingDarken, 0.5, 0.8, 0.8},
      {kShadingFadeInwards, 0.5, 0.8, 0.2},
      {kShadingFadeInwards, 0.0, 1.0, 0.0},  // the centre of a fade-inwards bubble is clear
      {kShadingFadeInwards, 0.99, 1.0, 0.9801},
      {kShadingFadeOutwards, 0.25, 0.8, 0.6},
      {kShadingFadeOutwards, 0.0, 1.0, 1.0},
      {kShadingFadeOutwards, 0.75, 0.5, 0.125},
  };
  ExpectFactors<PF_Pixel>(cases);
  ExpectFactors<PF_Pixel16>(cases);
  ExpectFactors<PF_PixelFloat>(cases);
}

}  // namespace
}  // namespace spumora
