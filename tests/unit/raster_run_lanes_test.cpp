// The shading and compositing passes in vector lanes against the one-pixel code, to the bit: the
// 8-bit composite of four pixels for every pair of alphas, its exact quotients for every divisor
// the blend forms; the 16-bit and float composites over tables of alphas with the extremes; the
// alphas times their factors; the alpha factors of every shading type at every depth; and whole
// runs shaded and composited at every depth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

#include "raster/composite_lanes.h"
#include "raster/composite_over.h"
#include "raster/shade_run.h"

namespace spumora {
namespace {

uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Alpha factors that leave every sample's alpha as it is, for the tests of the blend alone.
constexpr double kWholeAlphas[4] = {1.0, 1.0, 1.0, 1.0};

// Alpha factors shading forms (0 to 1), with the ends, the neighbours of 1 and of simple
// fractions, products that land next to whole numbers, tiny and subnormal ones, and a sample.
std::vector<double> AlphaFactors() {
  std::vector<double> factors = {0.0,   1.0,    0.5,    0.25, 1.0 / 3.0, 2.0 / 3.0,  0.1,  0.37,
                                 0.001, 1e-300, 5e-324, -0.0, 0.999,     1.0 - 1e-9, 1e-12};
  for (const double f : {1.0, 0.5, 1.0 / 3.0}) {
    factors.push_back(std::nextafter(f, 0.0));
    factors.push_back(std::nextafter(f, 2.0));
  }
  for (const double whole : {1.0, 7.0, 100.0, 254.0, 255.0, 16384.0, 32767.0}) {
    for (const double alpha : {255.0, 32768.0}) {
      if (whole <= alpha) factors.push_back(std::nextafter(whole / alpha, 0.0));
    }
  }
  uint32_t state = 23;
  for (int k = 0; k < 24; ++k) factors.push_back(double(Next(state)) / double(1 << 24));
  return factors;
}

TEST(CompositeLanes, QuotientsAreExactForEveryDivisorOfThe8BitBlend) {
  uint64_t wrong = 0;
  for (uint32_t d = 1; d <= 255u * 255u; ++d) {
    const __m128 divisor = _mm_set1_ps(float(d));
    const __m128 reciprocal = _mm_rcp_ps(divisor);
    for (uint32_t k = 0; k <= 255; ++k) {
      const int64_t base = int64_t(k) * d;
      alignas(16) float n[4];
      for (int lane = 0; lane < 4; ++lane) {
        const int64_t value = base + lane - 1;
        n[lane] = float(value < 0 ? 0 : value > 255 * int64_t(d) ? 255 * int64_t(d) : value);
      }
      alignas(16) int32_t q[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(q),
                      composite_lanes::DivideLanes(_mm_load_ps(n), divisor, reciprocal));
      for (int lane = 0; lane < 4; ++lane) wrong += uint32_t(q[lane]) != uint32_t(n[lane]) / d;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

// Every source and destination alpha, with colour channels spread over their range.
TEST(CompositeLanes, FourPixelsCompositeAsTheScalarOperatorForEveryPairOfAlphas) {
  uint32_t state = 3;
  for (int a = 0; a <= 255; ++a) {
    for (int b = 0; b <= 255; ++b) {
      for (int k = 0; k < 24; ++k) {
        PF_Pixel src[4], dst[4], expected[4];
        for (int lane = 0; lane < 4; ++lane) {
          src[lane] = PF_Pixel{uint8_t(b), uint8_t(Next(state)), uint8_t(Next(state)),
                               uint8_t(k == 0 ? 255 * (lane & 1) : Next(state))};
          dst[lane] = PF_Pixel{uint8_t(a), uint8_t(Next(state)), uint8_t(Next(state)),
                               uint8_t(k == 0 ? 255 * (lane >> 1) : Next(state))};
          expected[lane] = dst[lane];
          CompositeOver(src[lane], expected[lane], expected[lane]);
        }
        PF_Pixel got[4];
        composite_lanes::StorePixels4(
            got, composite_lanes::CompositeOver4(composite_lanes::LoadPixels4(src),
                                                 composite_lanes::LoadPixels4(dst)));
        ASSERT_EQ(std::memcmp(got, expected, sizeof got), 0)
            << "dst alpha " << a << " src alpha " << b;
      }
    }
  }
}

// The 16-bit blend divides numerators up to 32768 d by every weight d from 1 to 32768: for each
// divisor, the numerators next to multiples of it at the extremes, powers of two and a sample.
TEST(CompositeLanes, DoubleQuotientsAreExactForEveryDivisorOfThe16BitBlend) {
  uint32_t state = 5;
  uint64_t wrong = 0;
  for (uint32_t d = 1; d <= 32768; ++d) {
    std::vector<uint32_t> multiples = {0, 1, 2, 3, 32766, 32767, 32768};
    for (uint32_t p = 4; p < 32768; p *= 2) multiples.push_back(p);
    for (int k = 0; k < 8; ++k) multiples.push_back(Next(state) % 32769);
    const __m128d divisor = _mm_set1_pd(double(d));
    const __m128d reciprocal = _mm_div_pd(_mm_set1_pd(1.0), divisor);
    for (const uint32_t k : multiples) {
      const int64_t base = int64_t(k) * d;
      const int64_t top = 32768 * int64_t(d);
      for (int64_t step = -1; step <= 1; step += 2) {
        alignas(16) double n[2];
        for (int lane = 0; lane < 2; ++lane) {
          const int64_t value = base + (lane == 0 ? step : 0);
          n[lane] = double(value < 0 ? 0 : value > top ? top : value);
        }
        alignas(16) double q[2];
        _mm_store_pd(q, composite_lanes::DivideLanes(_mm_load_pd(n), divisor, reciprocal));
        for (int lane = 0; lane < 2; ++lane) {
          wrong += q[lane] != double(uint64_t(n[lane]) / d);
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
}

// Alphas at the extremes, next to powers of two, beyond the full value (which the lanes leave to
// the one-pixel code), and a dense sample in between.
std::vector<uint16_t> SixteenBitAlphas() {
  std::vector<uint16_t> alphas = {0,     1,     2,     3,     16383, 16384,
                                  16385, 32766, 32767, 32768, 32769, 65535};
  for (uint32_t p = 4; p <= 8192; p *= 2) {
    alphas.insert(alphas.end(), {uint16_t(p - 1), uint16_t(p), uint16_t(p + 1)});
  }
  uint32_t state = 11;
  for (int k = 0; k < 160; ++k) alphas.push_back(uint16_t(Next(state) % 32769));
  return alphas;
}

TEST(CompositeLanes, TwoSixteenBitPixelsCompositeAsTheScalarOperatorOverATableOfAlphas) {
  const std::vector<uint16_t> alphas = SixteenBitAlphas();
  uint32_t state = 7;
  const auto colour = [&state](int k) {
    if (k == 0) return uint16_t(0);
    if (k == 1) return uint16_t(32768);
    return uint16_t(k == 2 && Next(state) % 4 == 0 ? 40000 : Next(state) % 32769);
  };
  for (const uint16_t a : alphas) {
    for (const uint16_t b : alphas) {
      for (int k = 0; k < 6; ++k) {
        PF_Pixel16 src[2], dst[2], expected[2];
        for (int lane = 0; lane < 2; ++lane) {
          // The second lane takes another pair of alphas, so the lanes' cases differ.
          const uint16_t sa = lane == 0 ? b : a;
          const uint16_t da = lane == 0 ? a : b;
          src[lane] = PF_Pixel16{sa, colour(k), colour(k), colour(k)};
          dst[lane] = PF_Pixel16{da, colour(k), colour(k), colour(k)};
          expected[lane] = dst[lane];
          CompositeOver(src[lane], expected[lane], expected[lane]);
        }
        PF_Pixel16 got[2] = {dst[0], dst[1]};
        if (!composite_lanes::LaneGroup<PF_Pixel16>::Composite(src, kWholeAlphas, got)) {
          // Left to the one-pixel code only where a channel is beyond the full value.
          bool beyond = false;
          for (const PF_Pixel16& p : {src[0], src[1], dst[0], dst[1]}) {
            beyond =
                beyond || p.alpha > 32768 || p.red > 32768 || p.green > 32768 || p.blue > 32768;
          }
          ASSERT_TRUE(beyond) << "dst alpha " << a << " src alpha " << b;
          continue;
        }
        ASSERT_EQ(std::memcmp(got, expected, sizeof got), 0)
            << "dst alpha " << a << " src alpha " << b;
      }
    }
  }
}

TEST(CompositeLanes, FourFloatPixelsCompositeAsTheScalarOperatorOverATableOfAlphas) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float denormal = std::numeric_limits<float>::denorm_min();
  std::vector<float> alphas = {0.0f,     -0.0f, -1.0f, denormal, 1e-30f, 1e-7f, 0.25f, 0.5f,
                               0.99999f, 1.0f,  1.5f,  2.0f,     1e30f,  inf,   -inf,  nan};
  uint32_t state = 13;
  for (int k = 0; k < 48; ++k) alphas.push_back(float(Next(state) % 65536) / 65535.0f);
  const auto colour = [&state] { return float(Next(state) % 8192) / 3000.0f - 0.2f; };
  const auto bits_equal = [](const PF_PixelFloat* x, const PF_PixelFloat* y) {
    return std::memcmp(x, y, 4 * sizeof(PF_PixelFloat)) == 0;
  };
  for (size_t i = 0; i < alphas.size(); ++i) {
    for (size_t j = 0; j < alphas.size(); ++j) {
      PF_PixelFloat src[4], dst[4], expected[4];
      for (int lane = 0; lane < 4; ++lane) {
        // Each lane takes a different pair from the table, so the lanes' cases differ.
        const float a = alphas[(i + size_t(lane)) % alphas.size()];
        const float b = alphas[(j + 3 * size_t(lane)) % alphas.size()];
        src[lane] = PF_PixelFloat{b, colour(), colour(), colour()};
        dst[lane] = PF_PixelFloat{a, colour(), colour(), colour()};
        expected[lane] = dst[lane];
        CompositeOver(src[lane], expected[lane], expected[lane]);
      }
      PF_PixelFloat got[4] = {dst[0], dst[1], dst[2], dst[3]};
      ASSERT_TRUE(composite_lanes::LaneGroup<PF_PixelFloat>::Composite(src, kWholeAlphas, got));
      ASSERT_TRUE(bits_equal(got, expected))
          << "dst alpha " << alphas[i] << " src alpha " << alphas[j];
    }
  }
}

template <class Pixel>
Pixel RandomPixel(uint32_t& state) {
  using Channel = std::remove_cv_t<decltype(Pixel::alpha)>;
  if constexpr (std::is_floating_point_v<Channel>) {
    const auto c = [&state] { return float(Next(state) % 4096) / 3000.0f; };
    return Pixel{c(), c(), c(), c()};
  } else {
    const uint32_t top = sizeof(Channel) == 1 ? 256 : 32769;
    const auto c = [&state, top] { return Channel(Next(state) % top); };
    return Pixel{c(), c(), c(), c()};
  }
}

template <class Pixel>
void ExpectShadingLanesAgree() {
  BubbleSetup s{};
  const double rp = 23.7;
  s.R2 = rp * rp;
  const double ri = rp - 2 * 0.7071;
  s.ri2 = ri * ri;
  s.inv = 1 / s.R2;
  s.band = 1 / (s.R2 - s.ri2);
  uint32_t state = 17;
  for (const int32_t shading : {0, 1, 2, 3, 4, 5, 6}) {
    for (const double m : {1.0, 0.37, 0.001}) {
      for (int round = 0; round < 200; ++round) {
        LensRun<Pixel> plain;
        plain.count = 1 + int32_t(Next(state) % LensRun<Pixel>::kCapacity);
        for (size_t i = 0; i < size_t(plain.count); ++i) {
          plain.d2[i] = i == 0 ? 0.0 : double(Next(state)) / double(1 << 24) * s.R2;
          plain.samples[i] = RandomPixel<Pixel>(state);
        }
        LensRun<Pixel> lanes = plain;
        ShadeRunScalar(plain, s, ShadingType(shading), m);
        ShadeRunLanes(lanes, s, ShadingType(shading), m);
        const auto count = size_t(plain.count);
        ASSERT_EQ(std::memcmp(plain.samples.data(), lanes.samples.data(), sizeof(Pixel) * count), 0)
            << "shading " << shading << " m " << m;
        ASSERT_EQ(std::memcmp(plain.alpha_factor.data(), lanes.alpha_factor.data(),
                              sizeof(double) * count),
                  0)
            << "shading " << shading << " m " << m;
      }
    }
  }
}

TEST(ShadeLanes, AlphaFactorsAndColoursAreTheScalarOnesForEveryShadingAndDepth) {
  ExpectShadingLanesAgree<PF_Pixel>();
  ExpectShadingLanesAgree<PF_Pixel16>();
  ExpectShadingLanesAgree<PF_PixelFloat>();
}

// A lane group's alpha times its factor against StoreAlpha's conversion: every integer alpha
// (beyond the full value too) and float alphas with the extremes, over the table of factors.
TEST(CompositeLanes, AlphasTimesFactorsInLanesAreTheScalarConversions) {
  const std::vector<double> factors = AlphaFactors();
  for (const double f : factors) {
    for (uint32_t a = 0; a < 256; a += 4) {
      PF_Pixel pixels[4];
      for (uint32_t lane = 0; lane < 4; ++lane) {
        pixels[lane] = PF_Pixel{uint8_t(a + lane), uint8_t(a), 255, uint8_t(lane)};
      }
      const double lane_factors[4] = {f, f, f, f};
      PF_Pixel got[4];
      composite_lanes::StorePixels4(
          got, composite_lanes::ScaleAlphas4(composite_lanes::LoadPixels4(pixels), lane_factors));
      for (size_t lane = 0; lane < 4; ++lane) {
        PF_Pixel expected = pixels[lane];
        expected.alpha = DepthTraits<PF_Pixel>::StoreAlpha(expected.alpha * f);
        ASSERT_EQ(std::memcmp(&got[lane], &expected, sizeof expected), 0)
            << "alpha " << int(pixels[lane].alpha) << " factor " << f;
      }
    }
    for (uint32_t a = 0; a < 65536; a += 2) {
      const PF_Pixel16 pixels[2] = {{uint16_t(a), 65535, 0, 32768}, {uint16_t(a + 1), 1, 2, 3}};
      const double lane_factors[2] = {f, factors[a % factors.size()]};
      PF_Pixel16 got[2];
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(got),
          composite_lanes::ScaleAlphas2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)),
                                        lane_factors));
      for (size_t lane = 0; lane < 2; ++lane) {
        PF_Pixel16 expected = pixels[lane];
        expected.alpha = DepthTraits<PF_Pixel16>::StoreAlpha(expected.alpha * lane_factors[lane]);
        ASSERT_EQ(std::memcmp(&got[lane], &expected, sizeof expected), 0)
            << "alpha " << pixels[lane].alpha << " factor " << lane_factors[lane];
      }
    }
  }
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float largest = std::numeric_limits<float>::max();
  const float smallest = std::numeric_limits<float>::denorm_min();
  const float float_alphas[] = {0.0f,   -0.0f,  1.0f,  0.5f,       1.0f / 3.0f, smallest,
                                1e-38f, 1e-30f, -1.0f, 2.0f,       largest,     -largest,
                                inf,    -inf,   nan,   0.99999994f};
  std::vector<double> float_factors = factors;
  float_factors.insert(float_factors.end(), {std::numeric_limits<double>::quiet_NaN(), 1e300});
  for (const float a : float_alphas) {
    for (const double f : float_factors) {
      const PF_PixelFloat pixel{a, -inf, nan, smallest};
      PF_PixelFloat got;
      _mm_storeu_ps(&got.alpha, composite_lanes::ScaleAlpha(_mm_loadu_ps(&pixel.alpha), f));
      PF_PixelFloat expected = pixel;
      expected.alpha = DepthTraits<PF_PixelFloat>::StoreAlpha(expected.alpha * f);
      ASSERT_EQ(std::memcmp(&got, &expected, sizeof expected), 0)
          << "alpha " << a << " factor " << f;
    }
  }
}

// Channel values for runs: mostly spread over the range, often one of the extremes (at 16 bits
// beyond the full value too; at float the non-finite values, subnormals and the largest).
template <class Pixel>
Pixel ExtremePixel(uint32_t& state) {
  using Channel = std::remove_cv_t<decltype(Pixel::alpha)>;
  if constexpr (std::is_floating_point_v<Channel>) {
    const float extremes[] = {0.0f,
                              -0.0f,
                              1.0f,
                              -1.0f,
                              std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              1e-30f};
    const auto c = [&] {
      return Next(state) % 4 == 0 ? extremes[Next(state) % std::size(extremes)]
                                  : float(Next(state) % 4096) / 3000.0f;
    };
    return Pixel{c(), c(), c(), c()};
  } else {
    const uint32_t full = sizeof(Channel) == 1 ? 255 : 32768;
    const uint32_t extremes[] = {0, 1, full - 1, full, sizeof(Channel) == 1 ? 255u : 65535u};
    const auto c = [&] {
      return Channel(Next(state) % 4 == 0 ? extremes[Next(state) % std::size(extremes)]
                                          : Next(state) % (full + 1));
    };
    return Pixel{c(), c(), c(), c()};
  }
}

// Bit for bit, except that any NaN matches any NaN: where two NaNs meet in one addition or
// product (a NaN colour blended over an infinite alpha), which one comes out follows the order
// the compiler gives the operands, in the one-pixel code as in the lanes.
template <class Pixel>
bool SameChannels(const Pixel& x, const Pixel& y) {
  const auto same = [](auto u, auto v) {
    if constexpr (std::is_floating_point_v<decltype(u)>) {
      if (std::isnan(u) && std::isnan(v)) return true;
    }
    return std::memcmp(&u, &v, sizeof u) == 0;
  };
  return same(x.alpha, y.alpha) && same(x.red, y.red) && same(x.green, y.green) &&
         same(x.blue, y.blue);
}

// Whole runs shaded and composited as the rasteriser does (lanes where there are SSE2), and by
// the scalar passes, against the one-pixel definition: Shade, the rim fade, the new alpha, the
// composite. Every run length up to the capacity (none, one or several past a multiple of the
// lanes), one-pixel runs, spans broken by gaps, every shading, extreme alphas and channels.
template <class Pixel>
void ExpectRunsLayTheOnePixelResult() {
  using T = DepthTraits<Pixel>;
  BubbleSetup s{};
  s.R2 = 23.7 * 23.7;
  s.ri2 = 22.3 * 22.3;
  s.inv = 1 / s.R2;
  s.band = 1 / (s.R2 - s.ri2);
  uint32_t state = 19;
  constexpr int32_t kCapacity = LensRun<Pixel>::kCapacity;
  constexpr size_t kWidth = 3 * size_t(kCapacity);
  for (int round = 0; round < 3 * kCapacity * 7; ++round) {
    const auto shading = ShadingType(round % 7);
    const double m = round % 3 == 0 ? 1.0 : round % 3 == 1 ? 0.37 : 0.001;
    LensRun<Pixel> run;
    run.count = 1 + (round / 7) % kCapacity;
    int32_t column = int32_t(Next(state) % 5);
    const bool gaps = round % 2 == 1;
    for (size_t i = 0; i < size_t(run.count); ++i) {
      run.px[i] = column;
      column += gaps && Next(state) % 16 == 0 ? 2 : 1;
      const uint32_t where = Next(state) % 8;
      run.d2[i] = where == 0 ? 0.0 : where == 1 ? s.ri2 : double(Next(state)) / (1 << 24) * s.R2;
      run.samples[i] = ExtremePixel<Pixel>(state);
      if (Next(state) % 8 == 0) run.samples[i].alpha = 0;
    }
    std::vector<Pixel> expected(kWidth);
    for (Pixel& p : expected) {
      p = ExtremePixel<Pixel>(state);
      if (Next(state) % 4 == 0) p.alpha = 0;
    }
    std::vector<Pixel> plain = expected;
    std::vector<Pixel> lanes = expected;
    for (size_t i = 0; i < size_t(run.count); ++i) {
      Pixel sample = run.samples[i];
      const double d2 = run.d2[i];
      double af = Shade(sample, d2 * s.inv, m, shading);
      if (d2 > s.ri2) af = af * ((s.R2 - d2) * s.band);
      sample.alpha = T::StoreAlpha(sample.alpha * af);
      Pixel& out = expected[size_t(run.px[i])];
      CompositeOver(sample, out, out);
    }
    LensRun<Pixel> plain_run = run;
    ShadeRunScalar(plain_run, s, shading, m);
    CompositeRunScalar(plain_run, plain.data());
    ShadeRun(run, s, shading, m);
    CompositeRun(run, lanes.data());
    for (size_t k = 0; k < kWidth; ++k) {
      ASSERT_TRUE(SameChannels(plain[k], expected[k])) << "round " << round << " pixel " << k;
      ASSERT_TRUE(SameChannels(lanes[k], expected[k])) << "round " << round << " pixel " << k;
    }
  }
}

TEST(CompositeLanes, RunsLayTheOnePixelResultAtEveryDepth) {
  ExpectRunsLayTheOnePixelResult<PF_Pixel>();
  ExpectRunsLayTheOnePixelResult<PF_Pixel16>();
  ExpectRunsLayTheOnePixelResult<PF_PixelFloat>();
}

}  // namespace
}  // namespace spumora
