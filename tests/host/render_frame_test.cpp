// The render call frame through the module: rectangle negotiation, the checkouts' edge cases,
// pixel-format resolution and the return of every suite the effect acquires.
#include <gtest/gtest.h>

#include <cstring>

#include "minihost/host.h"

namespace {

using minihost::Depth;
using minihost::World;

bool operator==(const PF_Rect& a, const PF_Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// One module serves the whole suite, while each test builds its own host on it. gtest runs
// SetUpTestSuite before it constructs the first fixture, which matters because host_ dereferences
// module_ in its initializer.
class RenderFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = minihost::EffectModule::Load(SPUMORA_MODULE_PATH).release();
  }
  static void TearDownTestSuite() {
    delete module_;
    module_ = nullptr;
  }
  void SetUp() override { host_.GlobalSetup(); }
  void TearDown() override {
    // The instance goes first: its sequence data is a live handle until then and would break the
    // count of 0 below.
    instance_.reset();
    EXPECT_TRUE(host_.Outstanding().empty()) << ::testing::PrintToString(host_.Outstanding());
    EXPECT_TRUE(host_.Misuse().empty()) << ::testing::PrintToString(host_.Misuse());
    EXPECT_EQ(host_.live_handles(), 0);
  }
  minihost::Instance& instance() {
    if (!instance_) instance_ = std::make_unique<minihost::Instance>(host_);
    return *instance_;
  }

  static minihost::EffectModule* module_;
  minihost::Host host_{*module_};
  std::unique_ptr<minihost::Instance> instance_;
};
minihost::EffectModule* RenderFrame::module_ = nullptr;

TEST_F(RenderFrame, PreRenderClipsTheResultToTheRequestButNotTheMaximum) {
  struct Case {
    PF_Rect request;
    PF_Rect result;
  };
  // The layer is 1920 x 1080. Row two is cut to its right and bottom edges. In row three the cut
  // right edge, min(2100, 1920) = 1920, would fall left of 2000, so it is held at 2000 and the
  // width is 0, not negative. A request that is already empty comes back unchanged.
  const Case cases[] = {
      {{10, 20, 110, 220}, {10, 20, 110, 220}},
      {{100, 100, 3000, 2000}, {100, 100, 1920, 1080}},
      {{2000, 0, 2100, 100}, {2000, 0, 2000, 100}},
      {{50, 50, 50, 80}, {50, 50, 50, 80}},
  };
  const World layer(Depth::k8, 1920, 1080);
  for (const Case& c : cases) {
    minihost::RenderSettings settings;
    settings.request = c.request;
    minihost::RenderOutput out;
    instance().Render(layer, settings, out);
    EXPECT_EQ(out.result, PF_Err_NONE);
    EXPECT_TRUE(out.result_rect == c.result) << c.request.left << "," << c.request.right;
    // The maximum does not depend on the request. The extra parentheses keep the commas in the
    // braces from splitting the macro's arguments.
    EXPECT_TRUE((out.max_result_rect == PF_Rect{0, 0, 1920, 1080}));
  }
}

TEST_F(RenderFrame, PreRenderReturnsARefusedCheckoutAtOnce) {
  for (int nth : {1, 2}) {
    // Both rounds use one host, so the first round's fault and count must go before the second.
    host_.ClearFaults();
    host_.ResetCounts();
    host_.AddFault({minihost::HostCall::kCheckoutLayer, nth, -77});
    minihost::RenderOutput out;
    instance().Render(World(Depth::k8, 64, 32), {}, out);
    EXPECT_EQ(out.result, -77);
    // The count stops at the refused call: when the first checkout fails, the second is not tried.
    EXPECT_EQ(host_.Counts()[minihost::HostCall::kCheckoutLayer], nth);
  }
}

TEST_F(RenderFrame, WithoutTheWorldSuiteTheDeepFlagChoosesTheDepth) {
  // With the world suite missing, a deep world renders at 16 bits and any other at 8 bits; the
  // clear the frame begins with shows which depth was chosen.
  for (Depth depth : {Depth::k8, Depth::k16}) {
    minihost::RenderSettings settings;
    settings.depth = depth;
    settings.offer_world_suite = false;
    minihost::RenderOutput out;
    World layer(depth, 8, 4);
    instance().Render(layer, settings, out);
    EXPECT_EQ(out.result, PF_Err_NONE);
    // An 8-bit row holds 8 x 4 = 32 bytes; cleared as 16-bit pixels it would take 64 and run into
    // the padding.
    EXPECT_TRUE(out.world.PaddingIntact());
  }
}

}  // namespace

namespace {

// Smart render driven with worlds of the test's choosing, to reach the checks that come before
// any drawing.
struct SmartWorlds {
  PF_EffectWorld* input = nullptr;
  PF_EffectWorld* output = nullptr;
};
// The callbacks get no pointer of the test's own, so the worlds reach them through here. It is set
// only during SendSmartRender and is per thread, so the callbacks must run on the thread that sent
// the command.
thread_local SmartWorlds* smart_worlds = nullptr;

// Success is reported even when the world handed over is null, which is how a test presents a
// missing layer.
PF_Err CheckoutInput(PF_ProgPtr, int32_t, PF_EffectWorld** world) {
  *world = smart_worlds->input;
  return PF_Err_NONE;
}
PF_Err CheckinInput(PF_ProgPtr, int32_t) { return PF_Err_NONE; }
PF_Err CheckoutOutputWorld(PF_ProgPtr, PF_EffectWorld** world) {
  *world = smart_worlds->output;
  return PF_Err_NONE;
}

void Paint(World& world, uint8_t value) {
  for (int32_t y = 0; y < world.height(); ++y) {
    std::memset(world.row<uint8_t>(y), value,
                size_t(world.width()) * minihost::BytesPerPixel(world.depth()));
  }
}

bool AllBytes(const World& world, uint8_t value) {
  for (int32_t y = 0; y < world.height(); ++y) {
    const uint8_t* row = world.row<uint8_t>(y);
    for (size_t i = 0; i < size_t(world.width()) * minihost::BytesPerPixel(world.depth()); ++i) {
      if (row[i] != value) return false;
    }
  }
  return true;
}

PF_Err SendSmartRender(minihost::Host& host, World* input, World* output, PF_Rect request) {
  SmartWorlds worlds{input ? &input->pf() : nullptr, output ? &output->pf() : nullptr};
  smart_worlds = &worlds;
  PF_SmartRenderInput render_input{};
  render_input.output_request.rect = request;
  PF_SmartRenderCallbacks callbacks{CheckoutInput, CheckinInput, CheckoutOutputWorld};
  PF_SmartRenderExtra extra{&render_input, &callbacks};
  PF_InData in{};
  in.quality = PF_Quality_HI;
  in.time_scale = 25;
  in.time_step = in.local_time_step = 1;
  in.downsample_x = in.downsample_y = in.pixel_aspect_ratio = PF_RationalScale{1, 1};
  PF_OutData out{};
  const PF_Err result = host.Send(PF_Cmd_SMART_RENDER, in, out, nullptr, nullptr, &extra);
  smart_worlds = nullptr;
  return result;
}

TEST_F(RenderFrame, SmartRenderWithAnEmptyRequestClearsTheWholeOutput) {
  for (Depth depth : {Depth::k8, Depth::k16, Depth::k32}) {
    World input(depth, 16, 8);
    World output(depth, 16, 8);
    Paint(output, 0x77);
    // The request is 0 wide (4 to 4) but 5 high, so one empty axis is enough. The paint of 0x77
    // makes the clear visible, also outside the requested rectangle.
    EXPECT_EQ(SendSmartRender(host_, &input, &output, PF_Rect{4, 4, 4, 9}), PF_Err_NONE);
    EXPECT_TRUE(AllBytes(output, 0));
    EXPECT_TRUE(output.PaddingIntact());
  }
}

TEST_F(RenderFrame, SmartRenderLeavesTheOutputAsGivenWhenAWorldHasNoPixels) {
  struct Case {
    int32_t input_w, input_h, output_w, output_h;
  };
  // Each case sets one dimension to 0. In the first two the output has pixels and must keep its
  // paint; in the last two it has none, so AllBytes holds trivially and the returned code is the
  // real check.
  const Case cases[] = {{0, 8, 16, 8}, {16, 0, 16, 8}, {16, 8, 0, 8}, {16, 8, 16, 0}};
  for (const Case& c : cases) {
    World input(Depth::k8, c.input_w, c.input_h);
    World output(Depth::k8, c.output_w, c.output_h);
    Paint(output, 0x77);
    EXPECT_EQ(SendSmartRender(host_, &input, &output, PF_Rect{0, 0, 16, 8}), PF_Err_NONE);
    EXPECT_TRUE(AllBytes(output, 0x77));
  }
}

TEST_F(RenderFrame, SmartRenderWithoutAWorldDrawsNothing) {
  World output(Depth::k8, 16, 8);
  Paint(output, 0x77);
  // The missing world here is the input: no error comes back and the output keeps its paint.
  EXPECT_EQ(SendSmartRender(host_, nullptr, &output, PF_Rect{0, 0, 16, 8}), PF_Err_NONE);
  EXPECT_TRUE(AllBytes(output, 0x77));
}

}  // namespace
