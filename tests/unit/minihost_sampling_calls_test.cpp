#include <gtest/gtest.h>

#include <vector>

#include "minihost_sampling_test_support.h"

namespace {

using namespace sampling_test;
using minihost::World;

// A refused call reports the fault and leaves the destination as it was.
template <class Pixel, class Suite>
void ExpectRefusals(const Suite& suite) {
  const World good = MakeWorld<Pixel>(4, 4);
  const World empty = MakeWorld<Pixel>(0, 3);
  // Picks a depth that differs from Pixel's: 16 for an 8-bit pixel, and 8 for the other two.
  const World other_depth(
      Depth<Pixel>::kDepth == minihost::Depth::k8 ? minihost::Depth::k16 : minihost::Depth::k8, 4,
      4);
  struct Case {
    const char* name;
    PF_ProgPtr effect_ref;
    const PF_EffectWorld* src;
    bool null_params;
    bool null_pixel;
  };
  // Each case breaks one argument and keeps the rest valid, so a refusal can be put down to that
  // argument.
  const Case cases[] = {
      {"no effect reference", nullptr, &good.pf(), false, false},
      {"no parameter block", kEffectRef, &good.pf(), true, false},
      {"no source", kEffectRef, nullptr, false, false},
      {"no destination", kEffectRef, &good.pf(), false, true},
      {"empty source", kEffectRef, &empty.pf(), false, false},
      {"source of another depth", kEffectRef, &other_depth.pf(), false, false},
  };
  for (const Case& c : cases) {
    PF_SampPB params{};
    params.src = c.src;
    params.x_radius = params.y_radius = 65536;
    const PF_SampPB* p = c.null_params ? nullptr : &params;
    // The 7s mark an untouched pixel. A sampler that cleared or wrote its output before checking
    // the arguments would change them.
    Pixel out{7, 7, 7, 7};
    Pixel* dst = c.null_pixel ? nullptr : &out;
    EXPECT_EQ(suite.subpixel_sample(c.effect_ref, 65536, 65536, p, dst), PF_Err_BAD_CALLBACK_PARAM)
        << c.name;
    EXPECT_EQ(suite.area_sample(c.effect_ref, 65536, 65536, p, dst), PF_Err_BAD_CALLBACK_PARAM)
        << c.name;
    EXPECT_EQ(out.alpha, 7) << c.name;
    EXPECT_EQ(out.blue, 7) << c.name;
  }
}

TEST(SamplingSuites, RefuseMissingArgumentsEmptySourcesAndSourcesOfAnotherDepth) {
  ExpectRefusals<PF_Pixel>(minihost::Sampling8Suite());
  ExpectRefusals<PF_Pixel16>(minihost::Sampling16Suite());
  ExpectRefusals<PF_PixelFloat>(minihost::SamplingFloatSuite());
}

TEST(SamplingSuites, IgnoreTheFieldsTheyDoNotUse) {
  const World world = NoiseWorld<PF_Pixel>(6, 6, 11);
  PF_SampPB plain{};
  plain.src = &world.pf();
  // A radius of 1.5 pixels. Around the position used below, about (2.29, 3.05), the box stays
  // inside the 6 by 6 world and has partly covered pixels on its sides.
  plain.x_radius = plain.y_radius = 3 * 32768;
  PF_SampPB odd = plain;
  odd.area = 123;  // the box, not this field, decides the mean
  PF_Pixel a{}, b{};
  ASSERT_EQ(minihost::Sampling8Suite().area_sample(kEffectRef, 150000, 200000, &plain, &a),
            PF_Err_NONE);
  ASSERT_EQ(minihost::Sampling8Suite().area_sample(kEffectRef, 150000, 200000, &odd, &b),
            PF_Err_NONE);
  EXPECT_EQ(a.red, b.red);
  EXPECT_EQ(a.alpha, b.alpha);

  // The subpixel sampler reads a point, so zero radii must give the same pixel as radii of 1.5.
  PF_SampPB with_radii = plain;
  with_radii.x_radius = with_radii.y_radius = 0;
  ASSERT_EQ(minihost::Sampling8Suite().subpixel_sample(kEffectRef, 150000, 200000, &plain, &a),
            PF_Err_NONE);
  ASSERT_EQ(minihost::Sampling8Suite().subpixel_sample(kEffectRef, 150000, 200000, &with_radii, &b),
            PF_Err_NONE);
  EXPECT_EQ(a.red, b.red);
}

template <class Pixel>
auto RunEntry() {
  const SpumoraRunSamplingSuite1& suite = minihost::RunSamplingSuite();
  if constexpr (std::is_same_v<Pixel, PF_Pixel>) return suite.subpixel_run8;
  if constexpr (std::is_same_v<Pixel, PF_Pixel16>) return suite.subpixel_run16;
  if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) return suite.subpixel_run_float;
}

// A run gives each point the bits of a call for that point, inside the world, on its edges and
// beyond them on every side, with the fractions' extremes, then at random points, and counts as
// that many calls.
template <class Pixel>
void ExpectRunEqualsPointByPoint() {
  const World world = NoiseWorld<Pixel>(7, 5, 23);
  std::vector<PF_Fixed> x, y;
  for (const PF_Fixed px : {-200000, -1, 0, 1, 32768, 65535, 100000, 6 << 16, (6 << 16) + 9, 900000,
                            INT32_MIN, INT32_MAX}) {
    for (const PF_Fixed py : {-70000, 0, 40000, 65535, 4 << 16, (4 << 16) + 1, 300000}) {
      x.push_back(px);
      y.push_back(py);
    }
  }
  uint32_t state = 5;
  for (int i = 0; i < 2001; ++i) {
    state = state * 1664525u + 1013904223u;
    x.push_back(PF_Fixed(state % uint32_t(11 << 16)) - (2 << 16));
    state = state * 1664525u + 1013904223u;
    y.push_back(PF_Fixed(state % uint32_t(9 << 16)) - (2 << 16));
  }
  const auto count = static_cast<int32_t>(x.size());
  std::vector<Pixel> runs(x.size()), points(x.size());
  const uint64_t before = minihost::SampleCallsOnThisThread();
  ASSERT_EQ(RunEntry<Pixel>()(kEffectRef, &world.pf(), x.data(), y.data(), count, runs.data()),
            PF_Err_NONE);
  EXPECT_EQ(minihost::SampleCallsOnThisThread() - before, x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(Subpixel(world.pf(), x[i], y[i], points[i]), PF_Err_NONE);
    EXPECT_EQ(std::memcmp(&runs[i], &points[i], sizeof(Pixel)), 0)
        << "at (" << x[i] << ", " << y[i] << ")";
  }
}

TEST(RunSamplingSuite, GivesEachPointTheBitsOfOneCallAtEveryDepth) {
  ExpectRunEqualsPointByPoint<PF_Pixel>();
  ExpectRunEqualsPointByPoint<PF_Pixel16>();
  ExpectRunEqualsPointByPoint<PF_PixelFloat>();
}

// A refused run reports the fault and writes nothing.
template <class Pixel>
void ExpectRunRefusals() {
  const World good = MakeWorld<Pixel>(4, 4);
  const World empty = MakeWorld<Pixel>(0, 3);
  const World other_depth(
      Depth<Pixel>::kDepth == minihost::Depth::k8 ? minihost::Depth::k16 : minihost::Depth::k8, 4,
      4);
  const PF_Fixed xs[2] = {65536, 0};
  const PF_Fixed ys[2] = {0, 65536};
  struct Case {
    const char* name;
    PF_ProgPtr effect_ref;
    const PF_EffectWorld* src;
    const PF_Fixed* x;
    const PF_Fixed* y;
    int32_t count;
    bool null_pixels;
  };
  const Case cases[] = {
      {"no effect reference", nullptr, &good.pf(), xs, ys, 2, false},
      {"no source", kEffectRef, nullptr, xs, ys, 2, false},
      {"no x", kEffectRef, &good.pf(), nullptr, ys, 2, false},
      {"no y", kEffectRef, &good.pf(), xs, nullptr, 2, false},
      {"no destination", kEffectRef, &good.pf(), xs, ys, 2, true},
      {"negative count", kEffectRef, &good.pf(), xs, ys, -1, false},
      {"empty source", kEffectRef, &empty.pf(), xs, ys, 2, false},
      {"source of another depth", kEffectRef, &other_depth.pf(), xs, ys, 2, false},
  };
  for (const Case& c : cases) {
    Pixel out[2] = {{7, 7, 7, 7}, {7, 7, 7, 7}};
    EXPECT_EQ(
        RunEntry<Pixel>()(c.effect_ref, c.src, c.x, c.y, c.count, c.null_pixels ? nullptr : out),
        PF_Err_BAD_CALLBACK_PARAM)
        << c.name;
    for (const Pixel& pixel : out) {
      EXPECT_EQ(pixel.alpha, 7) << c.name;
      EXPECT_EQ(pixel.blue, 7) << c.name;
    }
  }
}

TEST(RunSamplingSuite, RefusesMissingArgumentsEmptySourcesAndSourcesOfAnotherDepth) {
  ExpectRunRefusals<PF_Pixel>();
  ExpectRunRefusals<PF_Pixel16>();
  ExpectRunRefusals<PF_PixelFloat>();
}

}  // namespace
