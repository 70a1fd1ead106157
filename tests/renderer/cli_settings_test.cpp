// What the command line hands the effect: each option's frame, times, depth, resolution, pixel
// aspect, shutter, quality, request and control values, checked by rendering the same frame
// directly through the stand-in host with the settings the option stands for and requiring the
// effect's output (the program's raw output file) to be the same to the byte.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imageio/test_card.h"
#include "minihost/host.h"
#include "minihost/module.h"
#include "tests/renderer/cli_support.h"
#include "tests/renderer/temp_folder.h"
#include "tests/support/controls.h"

namespace spumora_test {
namespace {

using minihost::Depth;
using minihost::ParamValue;
using minihost::RenderSettings;

// Used both for the --card argument and for the card of the direct render, which have to be the
// same size for the worlds to match.
constexpr int32_t kCardWidth = 160, kCardHeight = 90;

struct Expected {
  int32_t frame = 0;  // for the keyframed controls, which the host reads at the layer frame
  // Divides the size of the card before the direct render. The settings function has to state the
  // same ratio, 2 here with {1, 2} there, because neither is derived from the other.
  int32_t downsample = 1;
  // Edits a copy of the base settings; left empty, the base is used as it is.
  std::function<void(RenderSettings&)> settings;
  // Parameter index and value; a parameter not listed keeps what a new instance starts with.
  // Pop-up keyframes are expected as the constant they hold: 0:liquid,3:metal is liquid at frame 2
  // and metal at frame 3.
  std::vector<std::pair<int32_t, ParamValue>> controls = {};
};

// Says the same thing twice, as command line text and as host values, so a new option needs both
// sides written independently.
struct SettingsCase {
  std::string name;
  std::vector<std::string> args;
  Expected expected;
};

using namespace spumora_test::controls;

// For sliders whose value between keys matters: 0:20,10:200 is rendered at frame 5, so the program
// and the host have to agree on the interpolation.
ParamValue Keys(std::vector<ParamValue::Key> keys) { return ParamValue{std::move(keys)}; }

minihost::World RenderDirectly(const Expected& expected, const RenderSettings& base) {
  // Loaded on the first call and kept for the rest of the run, while the host and instance are new
  // in each call, so no control value carries over from one case to the next.
  static const std::unique_ptr<minihost::EffectModule> module =
      minihost::EffectModule::Load(SPUMORA_MODULE_PATH);
  minihost::Host host(*module);
  minihost::Instance instance(host);
  RenderSettings settings = base;
  if (expected.settings) expected.settings(settings);
  for (const auto& [index, value] : expected.controls) instance.SetParam(index, value);
  // Made only after the settings function has run, because that function may change the depth.
  minihost::World layer = imageio::MakeTestCard(kCardWidth, kCardHeight, settings.depth);
  if (expected.downsample > 1)
    layer = minihost::Downsample(layer, expected.downsample, expected.downsample);
  minihost::RenderOutput out;
  instance.Render(layer, settings, out);
  // An ASSERT would not compile here, as it returns without a value.
  EXPECT_EQ(out.result, PF_Err_NONE) << out.message;
  // The world is a member of a local, which a plain return would not move.
  return std::move(out.world);
}

void ExpectSameWorld(const minihost::World& actual, const minihost::World& expected) {
  // Stops here if no world was read; the later checks carry on after a failure, so that one run
  // shows which properties differ.
  ASSERT_FALSE(actual.empty());
  EXPECT_EQ(actual.depth(), expected.depth());
  EXPECT_EQ(actual.width(), expected.width());
  EXPECT_EQ(actual.height(), expected.height());
  EXPECT_EQ(actual.pf().origin_x, expected.pf().origin_x);
  EXPECT_EQ(actual.pf().origin_y, expected.pf().origin_y);
  EXPECT_TRUE(actual.SamePixels(expected));
}

TEST(CliSettings, EachOptionReachesTheEffectAsItsHostSetting) {
  // Time counts in units of 1/scale second and a frame lasts step units: frame 7 at 29.97 is 7 *
  // 1001 = 7007 over 30000. The inner function captures by value because it outlives these
  // arguments.
  const auto at = [](int32_t time, uint32_t scale, int32_t step) {
    return [=](RenderSettings& s) {
      s.current_time = time;
      s.time_scale = scale;
      s.time_step = s.local_time_step = step;
    };
  };
  const std::vector<SettingsCase> cases = {
      {"defaults", {}, {}},
      {"frame 9 at 25 fps", {"-f", "9"}, {9, 1, at(9, 25, 1)}},
      {"NTSC name", {"-f", "7", "--fps", "29.97"}, {7, 1, at(7007, 30000, 1001)}},
      {"fraction", {"-f", "3", "--fps", "24000/1001"}, {3, 1, at(3003, 24000, 1001)}},
      {"negative frame", {"-f", "-4", "--fps", "24"}, {-4, 1, at(-4, 24, 1)}},
      {"16 bits", {"--depth", "16"}, {0, 1, [](RenderSettings& s) { s.depth = Depth::k16; }}},
      {"float",
       {"--depth", "32", "-f", "2"},
       {2, 1,
        [](RenderSettings& s) {
          s.depth = Depth::k32;
          // Scale and step stay at the defaults of RenderSettings, which have to describe the same
          // rate as the program's own default of 25 fps.
          s.current_time = 2;
        }}},
      {"half shutter",
       {"--shutter-angle", "180", "-f", "1"},
       {1, 1,
        [](RenderSettings& s) {
          // A full turn of 360 degrees is 65536, so 180 is half of that.
          s.shutter_angle = 32768;
          s.current_time = 1;
        }}},
      {"odd shutter rounds",
       {"--shutter-angle", "45.3", "--depth", "16"},
       {0, 1,
        [](RenderSettings& s) {
          // 45.3 / 360 * 65536 is 8246.61, which rounds to 8247; cutting off the fraction would
          // give 8246.
          s.shutter_angle = 8247;
          s.depth = Depth::k16;
        }}},
      {"draft",
       {"--quality", "draft", "--shutter-angle", "360"},
       {0, 1,
        [](RenderSettings& s) {
          s.high_quality = false;
          s.shutter_angle = 65536;
        }}},
      {"wide pixels",
       {"--pixel-aspect", "2/1"},
       {0, 1,
        [](RenderSettings& s) {
          s.pixel_aspect_ratio = {2, 1};
        }}},
      {"half resolution",
       {"--resolution", "half"},
       {0, 2,
        [](RenderSettings& s) {
          s.downsample_x = s.downsample_y = {1, 2};
        }}},
      {"third resolution, float",
       {"--resolution", "third", "--depth", "32"},
       {0, 3,
        [](RenderSettings& s) {
          s.downsample_x = s.downsample_y = {1, 3};
          s.depth = Depth::k32;
        }}},
      // The request starts at the frame's corner; the program crops the region from it.
      {"region",
       {"--region", "20,10,120,70"},
       {0, 1,
        [](RenderSettings& s) {
          // The last two numbers of --region are the right and bottom edges, not a size: a size of
          // 120 by 70 from 20,10 would make the request reach 140,80.
          s.request = PF_Rect{0, 0, 120, 70};
        }}},
      {"legacy",
       {"--legacy", "--depth", "16"},
       {0, 1,
        [](RenderSettings& s) {
          s.legacy = true;
          s.depth = Depth::k16;
        }}},
      {"sliders",
       {"--bubble-amount", "40", "--bubble-speed", "-2.5", "--wobble-amplitude", "30",
        "--wobble-frequency", "0.3", "--bubble-size", "2.25"},
       {0,
        1,
        {},
        {{kAmount, ParamValue::Constant(40)},
         {kSpeed, ParamValue::Constant(-2.5)},
         {kAmplitude, ParamValue::Constant(30)},
         {kFrequency, ParamValue::Constant(0.3)},
         {kSize, ParamValue::Constant(2.25)}}}},
      {"slider keyframes",
       {"-f", "5", "--bubble-amount", "0:20,10:200"},
       {5, 1, at(5, 25, 1), {{kAmount, Keys({{0, 20}, {10, 200}})}}}},
      {"pop-ups by name",
       {"--reflection-type", "metal", "--shading-type", "fade-outwards"},
       {0,
        1,
        {},
        {{kReflection, ParamValue::Constant(kMetal)},
         {kShading, ParamValue::Constant(kFadeOutwards)}}}},
      {"pop-ups by number",
       {"--reflection-type", "2", "--shading-type", "1"},
       {0,
        1,
        {},
        {{kReflection, ParamValue::Constant(kMetal)}, {kShading, ParamValue::Constant(kNone)}}}},
      // Linear interpolation would already be "metal" (1.67 rounds to 2) at frame 2.
      {"pop-up keys hold until the next",
       {"-f", "2", "--reflection-type", "0:liquid,3:metal"},
       {2, 1, at(2, 25, 1), {{kReflection, ParamValue::Constant(kLiquid)}}}},
      {"pop-up key reached",
       {"-f", "3", "--reflection-type", "0:liquid,3:metal"},
       {3, 1, at(3, 25, 1), {{kReflection, ParamValue::Constant(kMetal)}}}},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::vector<std::string> args = {"--card",
                                     std::to_string(kCardWidth) + "x" + std::to_string(kCardHeight),
                                     "--quiet", "--raw-output", (folder / "frame.raw").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RenderOrFail(args);
    // Each case starts from fresh default settings, so a field that its function does not set is
    // compared at its default.
    ExpectSameWorld(ReadRawWorld(folder / "frame.raw"),
                    RenderDirectly(c.expected, RenderSettings{}));
  }
}

}  // namespace
}  // namespace spumora_test
