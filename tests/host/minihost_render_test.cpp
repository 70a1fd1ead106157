// How the host renders an instance of the built module: the output world it provides for the
// rectangle pre-render reports, its reuse of that world, and that every render at every depth
// gives back all it borrowed.
#include <gtest/gtest.h>

#include "tests/host/render_support.h"

namespace {

using minihost::Depth;
using minihost::RenderOutput;
using minihost::RenderSettings;
using minihost::World;
using HostRender = render_test::RenderTest;

bool Same(const PF_Rect& a, const PF_Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(HostRender, ProvidesAnOutputWorldForTheReportedResultRect) {
  minihost::Instance instance(host_);
  const World layer = render_test::TestLayer(Depth::k8, 64, 48);
  struct Case {
    PF_Rect request, result;
  };
  // Each result is the request clipped to the 64 by 48 layer: {-8, 30, 20, 90} becomes {0, 30, 20,
  // 48}, so the world is 20 by 18 with its origin at (0, 30). The last row gives a width of 0 but
  // keeps its height of 10.
  const Case cases[] = {
      {{0, 0, 64, 48}, {0, 0, 64, 48}},    {{10, 20, 50, 40}, {10, 20, 50, 40}},
      {{-8, 30, 20, 90}, {0, 30, 20, 48}}, {{60, 0, 100, 10}, {60, 0, 64, 10}},
      {{70, 0, 90, 10}, {70, 0, 70, 10}},  // beyond the layer: an empty world
  };
  for (const Case& c : cases) {
    RenderSettings settings;
    settings.request = c.request;
    RenderOutput out;
    instance.Render(layer, settings, out);
    EXPECT_EQ(out.result, PF_Err_NONE);
    EXPECT_TRUE(Same(out.result_rect, c.result)) << c.request.left << "," << c.request.top;
    // The largest possible result is the whole layer, whatever part was requested.
    EXPECT_TRUE(Same(out.max_result_rect, PF_Rect{0, 0, 64, 48}));
    EXPECT_EQ(out.world.width(), c.result.right - c.result.left);
    EXPECT_EQ(out.world.height(), c.result.bottom - c.result.top);
    EXPECT_EQ(out.world.pf().origin_x, c.result.left);
    EXPECT_EQ(out.world.pf().origin_y, c.result.top);
  }

  // No request is set here, and the plain render still provides a world of the full layer size.
  RenderSettings plain;
  plain.legacy = true;
  RenderOutput out;
  instance.Render(layer, plain, out);
  EXPECT_EQ(out.world.width(), 64);
  EXPECT_EQ(out.world.height(), 48);
}

TEST_F(HostRender, ReusesTheOutputWorldWhileItFits) {
  minihost::Instance instance(host_);
  const World layer = render_test::TestLayer(Depth::k16, 40, 30);
  RenderSettings settings;
  settings.depth = Depth::k16;
  RenderOutput out;
  instance.Render(layer, settings, out);
  const void* pixels = out.world.pf().data;
  settings.current_time = 1;
  instance.Render(layer, settings, out);
  EXPECT_EQ(out.world.pf().data, pixels) << "same shape, same world";
  settings.request = PF_Rect{0, 0, 20, 30};
  instance.Render(layer, settings, out);
  // The width is checked rather than the pixel address, because a new block may land at the
  // address of a freed one.
  EXPECT_EQ(out.world.width(), 20) << "another shape, a new world";
}

TEST_F(HostRender, EveryDepthAndPathGivesBackWhatItBorrowed) {
  for (Depth depth : {Depth::k8, Depth::k16, Depth::k32}) {
    for (bool legacy : {false, true}) {
      // Created inside the loop, so each of the six instances is destroyed before live_handles()
      // is checked after it.
      minihost::Instance instance(host_);
      const World layer = render_test::TestLayer(depth, 48, 32);
      RenderSettings settings;
      settings.depth = depth;
      settings.legacy = legacy;
      settings.current_time = 3;
      RenderOutput out;
      instance.Render(layer, settings, out);
      EXPECT_EQ(out.result, PF_Err_NONE) << int(depth) << (legacy ? " plain" : " smart");
      EXPECT_TRUE(out.world.PaddingIntact()) << int(depth) << (legacy ? " plain" : " smart");
      // The instance is still alive here; a handle it holds as sequence data does not count as
      // outstanding, so the list must already be empty.
      EXPECT_EQ(host_.Outstanding(), std::vector<std::string>{}) << int(depth);
    }
  }
  EXPECT_EQ(host_.live_handles(), 0) << "set-down disposed of every instance's cache";
}

TEST_F(HostRender, RefusesAnInputAtAnotherDepthThanTheRender) {
  minihost::Instance instance(host_);
  const World layer = render_test::TestLayer(Depth::k8, 8, 8);
  RenderSettings settings;
  settings.depth = Depth::k32;
  RenderOutput out;
  // The mismatch is reported by an exception, not through out.result: an 8-bit layer is not
  // converted for a 32-bit render.
  EXPECT_THROW(instance.Render(layer, settings, out), std::invalid_argument);
}

}  // namespace
