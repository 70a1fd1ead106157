// Small reference frames kept in tests/golden and compared to the bit, so that any change of
// output shows. tests/golden/regenerate.sh rewrites them when a change is intended.
#include <string>
#include <vector>

#include "tests/host/render_support.h"

namespace {

using minihost::Instance;
using minihost::ParamValue;
using minihost::RenderOutput;
using minihost::RenderSettings;
using namespace render_test::controls;
using render_test::Depth;
using render_test::RenderTest;
using render_test::World;

struct GoldenCase {
  const char* name;
  Depth depth;
  int32_t reflection;
  int32_t shading;
  PF_Fixed shutter;
  bool high_quality;
  int32_t downsample;      // the layer is rendered at 1 / downsample on both axes
  int32_t pixel_aspect_x;  // pixel aspect ratio pixel_aspect_x / 1, the layer that much narrower
};

const GoldenCase kGoldenCases[] = {
    {"liquid_8_fade_in", Depth::k8, 1, 4, 0, true, 1, 1},
    {"metal_8_lighten", Depth::k8, 2, 2, 0, true, 1, 1},
    {"liquid_16_darken_blur", Depth::k16, 1, 3, 32768, true, 1, 1},
    {"metal_16_none", Depth::k16, 2, 1, 0, true, 1, 1},
    {"liquid_32_fade_out", Depth::k32, 1, 5, 0, true, 1, 1},
    {"metal_32_fade_in_blur_draft", Depth::k32, 2, 4, 65536, false, 1, 1},
    {"liquid_8_half_resolution_blur", Depth::k8, 1, 1, 32768, true, 2, 1},
    {"metal_8_wide_pixels", Depth::k8, 2, 5, 0, true, 1, 2},
};

class RenderGolden : public RenderTest {
 protected:
  RenderOutput Render(const GoldenCase& c) {
    Instance instance(host_);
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
    const World full = render_test::TestLayer(c.depth, 160 / c.pixel_aspect_x, 90);
    const World layer = c.downsample == 1 ? render_test::CopyOf(full)
                                          : minihost::Downsample(full, c.downsample, c.downsample);
    RenderOutput out;
    instance.Render(layer, settings, out);
    return out;
  }
};

// The first differing pixel, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                            const World& world) {
  const size_t pixel_bytes = minihost::BytesPerPixel(world.depth());
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      const size_t pixel = i / pixel_bytes;
      return "first difference at pixel (" + std::to_string(pixel % world.width()) + ", " +
             std::to_string(pixel / world.width()) + ")";
    }
  }
  return "no difference";
}

TEST_F(RenderGolden, FramesMatchTheirReferencesToTheBit) {
  for (const GoldenCase& c : kGoldenCases) {
    const RenderOutput out = Render(c);
    ASSERT_EQ(out.result, PF_Err_NONE) << c.name;
    ASSERT_FALSE(render_test::IsClear(out.world)) << c.name;
    const std::string path = render_test::GoldenPath(c.name);
    if (render_test::RegeneratingGoldens()) {
      render_test::WriteFrame(path, out.world);
      continue;
    }
    const std::vector<uint8_t> want = render_test::ReadFrameBytes(path, out.world);
    ASSERT_FALSE(want.empty()) << path << " is missing or of another shape; run "
                               << "tests/golden/regenerate.sh if the change is intended";
    const std::vector<uint8_t> got = render_test::BytesOf(out.world);
    EXPECT_TRUE(got == want) << c.name << ": " << FirstDifference(got, want, out.world);
  }
}

}  // namespace
