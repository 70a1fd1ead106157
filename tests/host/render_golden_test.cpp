// Small reference frames kept in tests/golden (PNG and EXR, see tests/support/golden_frames.h)
// and compared to the bit, so that any change of output shows; a frame that differs leaves the
// frame rendered, the reference and a difference image in the test output folder.
// tests/golden/regenerate.sh rewrites them when a change is intended.
#include <filesystem>
#include <optional>
#include <string>

#include "host/pf_look_suite.h"
#include "tests/host/render_support.h"
#include "tests/support/golden_frames.h"

namespace {

using namespace render_test;
using namespace render_test::controls;

constexpr PF_Fixed kShutter180 = 32768;  // half of a full turn, 65536
constexpr PF_Fixed kShutter360 = 65536;

struct GoldenCase {
  const char* name;
  Depth depth;
  int32_t reflection;
  int32_t shading;
  PF_Fixed shutter = 0;
  bool high_quality = true;
  int32_t downsample = 1;  // the layer is rendered at 1 / downsample on both axes
  int32_t pixel_aspect_x =
      1;  // pixel aspect ratio pixel_aspect_x / 1, the layer that much narrower
};

const GoldenCase kGoldenCases[] = {
    {"liquid_8_fade_in", Depth::k8, kLiquid, kFadeInwards},
    {"metal_8_lighten", Depth::k8, kMetal, kLighten},
    {"liquid_16_darken_blur", Depth::k16, kLiquid, kDarken, kShutter180},
    {"metal_16_none", Depth::k16, kMetal, kNone},
    {"liquid_32_fade_out", Depth::k32, kLiquid, kFadeOutwards},
    {"metal_32_fade_in_blur_draft", Depth::k32, kMetal, kFadeInwards, kShutter360,
     /*high_quality=*/false},
    {"liquid_8_half_resolution_blur", Depth::k8, kLiquid, kNone, kShutter180, true,
     /*downsample=*/2},
    {"metal_8_wide_pixels", Depth::k8, kMetal, kFadeOutwards, 0, true, 1, /*pixel_aspect_x=*/2},
};

// How the stand-in host lends the look suite to a golden frame: as it does by default (every
// look control at its default), not at all (as the real host), or with every control set to its
// neutral value and the tint's colour changed (a tint of amount 0 is none).
enum class LookSuite { kDefault, kAbsent, kNeutral };

class RenderGolden : public RenderTest {
 protected:
  RenderOutput Render(const GoldenCase& c, LookSuite looks = LookSuite::kDefault) {
    Instance instance(host_);
    if (looks == LookSuite::kNeutral) {
      for (int32_t i = 0; i < SpumoraLook_COUNT; ++i)
        instance.SetLook(i, ParamValue::Constant(spumora::kLookControls[i].default_value));
      instance.SetLook(SpumoraLook_TINT_RED, ParamValue::Constant(0.9));
      instance.SetLook(SpumoraLook_TINT_GREEN, ParamValue::Constant(0.1));
      instance.SetLook(SpumoraLook_RIM_ANGLE, ParamValue::Constant(90));
    }
    instance.SetParam(kAmount, ParamValue::Constant(40));
    instance.SetParam(kSpeed, ParamValue::Constant(1.2));
    instance.SetParam(kAmplitude, ParamValue::Constant(15));
    instance.SetParam(kFrequency, ParamValue::Constant(0.8));
    instance.SetParam(kSize, ParamValue::Constant(3));
    instance.SetParam(kReflection, ParamValue::Constant(c.reflection));
    instance.SetParam(kShading, ParamValue::Constant(c.shading));
    RenderSettings settings;
    settings.current_time = 37;
    settings.depth = c.depth;
    settings.shutter_angle = c.shutter;
    settings.high_quality = c.high_quality;
    settings.downsample_x = {1, uint32_t(c.downsample)};
    settings.downsample_y = {1, uint32_t(c.downsample)};
    settings.pixel_aspect_ratio = {c.pixel_aspect_x, 1};
    settings.offer_look_suite = looks != LookSuite::kAbsent;
    const World full = render_test::TestLayer(c.depth, 160 / c.pixel_aspect_x, 90);
    const World layer = c.downsample == 1 ? render_test::CopyOf(full)
                                          : minihost::Downsample(full, c.downsample, c.downsample);
    RenderOutput out;
    instance.Render(layer, settings, out);
    return out;
  }
};

TEST_F(RenderGolden, FramesMatchTheirReferencesToTheBit) {
  for (const GoldenCase& c : kGoldenCases) {
    SCOPED_TRACE(c.name);
    const RenderOutput out = Render(c);
    ASSERT_EQ(out.result, PF_Err_NONE);
    ASSERT_FALSE(render_test::IsClear(out.world));
    const std::filesystem::path path = spumora_test::GoldenPath(c.name, c.depth);
    if (spumora_test::RegeneratingGoldens()) {
      spumora_test::WriteGolden(path, out.world);
      continue;
    }
    const std::optional<World> want = spumora_test::ReadGolden(path, c.depth);
    ASSERT_TRUE(want) << path << " is missing or unreadable; run tests/golden/regenerate.sh if "
                      << "the change is intended";
    ASSERT_TRUE(want->width() == out.world.width() && want->height() == out.world.height())
        << path << " holds a " << want->width() << " x " << want->height() << " frame, not "
        << out.world.width() << " x " << out.world.height();
    if (!spumora_test::SameShapeAndBits(out.world, *want)) {
      ADD_FAILURE() << spumora_test::DescribeDifference(out.world, *want) << "; see "
                    << spumora_test::WriteFailureImages(c.name, out.world, *want);
    }
  }
}

// The look suite adds nothing to a frame until a look control leaves its neutral value: with the
// suite absent and with it at neutral values, every golden frame at every depth is the same.
TEST_F(RenderGolden, FramesWithoutTheLookSuiteOrWithItNeutralMatchTheReferences) {
  for (const LookSuite looks : {LookSuite::kAbsent, LookSuite::kNeutral}) {
    for (const GoldenCase& c : kGoldenCases) {
      SCOPED_TRACE(std::string(c.name) +
                   (looks == LookSuite::kAbsent ? ", no suite" : ", neutral"));
      const RenderOutput out = Render(c, looks);
      ASSERT_EQ(out.result, PF_Err_NONE);
      const std::optional<World> want =
          spumora_test::ReadGolden(spumora_test::GoldenPath(c.name, c.depth), c.depth);
      ASSERT_TRUE(want);
      EXPECT_TRUE(spumora_test::SameShapeAndBits(out.world, *want));
    }
  }
}

}  // namespace
