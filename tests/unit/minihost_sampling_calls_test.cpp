/*
 * Calls the sampling suites directly, through their function pointers, to check how they treat
 * their arguments. Calls with one missing or unsuitable argument must return
 * PF_Err_BAD_CALLBACK_PARAM and leave the output pixel alone, at three depths and for both kinds
 * of sample. Valid calls must give the same result when a field they do not use changes.
 */
#include <gtest/gtest.h>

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

}  // namespace
