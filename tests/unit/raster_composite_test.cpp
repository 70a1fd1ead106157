/*
 * Checks CompositeOver at three pixel depths against tables of worked results. Each case copies
 * its destination into the output pixel and composites the source onto it in place, so a weight
 * taken from an already overwritten alpha shows up as a wrong colour. The integer depths share
 * ExpectOver and demand exact channels, while the float test runs its own loop with a tolerance.
 */
#include <gtest/gtest.h>

#include <vector>

#include "raster/composite_over.h"
#include "raster_test_host.h"

namespace spumora {
namespace {

using raster_test::Argb;

template <class Pixel>
struct OverCase {
  const char* name;
  Pixel src;
  Pixel dst;
  Pixel expected;
};

// Every case is composited the way the rasteriser calls it: the output pixel is both dst and out.
template <class Pixel>
void ExpectOver(const std::vector<OverCase<Pixel>>& cases) {
  for (const OverCase<Pixel>& c : cases) {
    Pixel out = c.dst;
    CompositeOver(c.src, out, out);
    EXPECT_EQ(Argb(out), Argb(c.expected)) << c.name;
  }
}

TEST(CompositeOver, EightBit) {
  // Colours truncate: in the second case the weights 32640 and 32385 sum to 65025, so blue is 200
  // x 32385 / 65025 = 99.6, kept as 99. Alpha is not that sum truncated: for 128 over 128, 48896 /
  // 255 is 191.75 and 192 is expected.
  ExpectOver<PF_Pixel>({
      {"empty destination takes the source whatever its alpha",
       {77, 10, 20, 30},
       {0, 200, 100, 50},
       {77, 10, 20, 30}},
      {"128 over 255: weights 128 x 255 against 255 x 127",
       {128, 200, 100, 0},
       {255, 0, 100, 200},
       {255, 100, 100, 99}},
      {"128 over 128: weights from the alphas on entry",
       {128, 255, 0, 0},
       {128, 0, 255, 0},
       {192, 170, 84, 0}},
      {"opaque source replaces", {255, 1, 2, 3}, {200, 100, 100, 100}, {255, 1, 2, 3}},
      {"zero-alpha source leaves the destination",
       {0, 9, 9, 9},
       {200, 100, 50, 25},
       {200, 100, 50, 25}},
  });
}

TEST(CompositeOver, SixteenBit) {
  // Full opacity is 32768 at this depth. Half over half weighs 16384 against 16384 x 16384 / 32768
  // = 8192, so red is 32768 x 2 / 3 = 21845.3, truncated to 21845.
  ExpectOver<PF_Pixel16>({
      {"empty destination takes the source",
       {1000, 10, 20, 30},
       {0, 500, 500, 500},
       {1000, 10, 20, 30}},
      {"16384 over 32768: equal weights, truncated",
       {16384, 1001, 32768, 0},
       {32768, 0, 0, 32768},
       {32768, 500, 16384, 16384}},
      {"half over half: weights from the alphas on entry",
       {16384, 32768, 0, 0},
       {16384, 0, 32768, 0},
       {24576, 21845, 10922, 0}},
      {"opaque source copies through a zero destination weight",
       {32768, 5, 6, 7},
       {20000, 100, 200, 300},
       {32768, 5, 6, 7}},
      {"zero-alpha source leaves the destination",
       {0, 1, 2, 3},
       {20000, 100, 200, 300},
       {20000, 100, 200, 300}},
  });
}

TEST(CompositeOver, Float) {
  const std::vector<OverCase<PF_PixelFloat>> cases = {
      {"empty destination takes the source, values above 1 too",
       {0.3f, 2.5f, 0.1f, 0.2f},
       {0, 1, 1, 1},
       {0.3f, 2.5f, 0.1f, 0.2f}},
      {"negative destination alpha counts as empty",
       {0.3f, 0.5f, 0.5f, 0.5f},
       {-0.1f, 1, 1, 1},
       {0.3f, 0.5f, 0.5f, 0.5f}},
      {"0.5 over 1", {0.5f, 1, 0, 0.25f}, {1, 0, 1, 0.75f}, {1, 0.5f, 0.5f, 0.5f}},
      {"half over half: weights from the alphas on entry",
       {0.5f, 1, 0, 0},
       {0.5f, 0, 1, 0},
       {0.75f, 2.0f / 3, 1.0f / 3, 0}},
      {"opaque source", {1, 0.2f, 0.3f, 0.4f}, {0.5f, 1, 1, 1}, {1, 0.2f, 0.3f, 0.4f}},
      {"zero-alpha source leaves the destination",
       {0, 9, 9, 9},
       {0.5f, 0.1f, 0.2f, 0.3f},
       {0.5f, 0.1f, 0.2f, 0.3f}},
      {"negative source alpha leaves the destination",
       {-1, 9, 9, 9},
       {0.5f, 0.1f, 0.2f, 0.3f},
       {0.5f, 0.1f, 0.2f, 0.3f}},
  };
  for (const auto& c : cases) {
    PF_PixelFloat out = c.dst;
    CompositeOver(c.src, out, out);
    const auto got = Argb(out);
    const auto want = Argb(c.expected);
    // Thirds have no exact float form, so channels are compared one by one within 4 ULPs.
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_FLOAT_EQ(got[i], want[i]) << c.name << ", channel " << i;
  }
}

}  // namespace
}  // namespace spumora
