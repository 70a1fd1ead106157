// The shading and compositing passes in vector lanes against the one-pixel code, to the bit: the
// 8-bit composite of four pixels for every pair of alphas, its exact quotients for every divisor
// the blend forms, and the alpha factors of every shading type at every depth.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "raster/composite_lanes.h"
#include "raster/composite_over.h"
#include "raster/shade_run.h"

namespace spumora {
namespace {

uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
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
        ASSERT_EQ(std::memcmp(plain.samples.data(), lanes.samples.data(),
                              sizeof(Pixel) * size_t(plain.count)),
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

}  // namespace
}  // namespace spumora
