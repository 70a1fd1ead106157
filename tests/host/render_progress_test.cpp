// Progress reports and cancellation of a full render through the module.
#include <utility>
#include <vector>

#include "tests/host/render_support.h"

namespace {

using namespace render_test;
using namespace render_test::controls;

using Reports = std::vector<std::pair<int32_t, int32_t>>;

class RenderProgress : public RenderTest {
 protected:
  // Size 50 on a 160 x 90 layer: every bubble reaches the layer, so every 32nd one reports.
  RenderOutput Render(double amount, PF_Err stop_code = 0, int32_t stop_at = 0) {
    Instance instance(host_);
    instance.SetParam(kAmount, ParamValue::Constant(amount));
    instance.SetParam(kSize, ParamValue::Constant(50));
    RenderSettings settings;
    settings.current_time = 12;
    // The total is ignored and the answer depends on the count alone. With the default stop_at of
    // 0 the callback lets the render run to its end, since counts start at 1.
    settings.on_progress = [=](int32_t count, int32_t) {
      return count == stop_at ? stop_code : PF_Err_NONE;
    };
    RenderOutput out;
    instance.Render(layer_, settings, out);
    return out;
  }

  World layer_ = render_test::TestLayer(Depth::k8, 160, 90);
};

TEST_F(RenderProgress, ReportsEveryThirtySecondBubbleAgainstTheWholeAmount) {
  // The amount is cut to a whole number: 2.9 gives a total of 2, and 0.5 gives no bubbles and so
  // no report. Reports fall on bubbles 1, 33, 65 and 97; the next would be 129, past 100.
  EXPECT_EQ(Render(2.9).progress_calls, (Reports{{1, 2}}));
  EXPECT_EQ(Render(0.5).progress_calls, Reports{});
  EXPECT_EQ(Render(100).progress_calls, (Reports{{1, 100}, {33, 100}, {65, 100}, {97, 100}}));
}

TEST_F(RenderProgress, AStopAnswerEndsTheFrameWithTheBubblesDrawnSoFar) {
  struct Case {
    int32_t stop_at;
    Reports reports;
  };
  const Case cases[] = {{1, {{1, 100}}}, {33, {{1, 100}, {33, 100}}}};
  for (const Case& c : cases) {
    const RenderOutput stopped = Render(100, 0x77, c.stop_at);
    EXPECT_EQ(stopped.result, 0x77);
    EXPECT_EQ(stopped.progress_calls, c.reports);
    // Stopping at 33 must equal a full render of 33 bubbles: the bubble being reported is already
    // drawn, and the first bubbles look the same whatever the amount.
    const RenderOutput fewer = Render(c.stop_at);
    EXPECT_EQ(fewer.result, PF_Err_NONE);
    EXPECT_TRUE(stopped.world.SamePixels(fewer.world)) << "stopped at " << c.stop_at;
  }
}

}  // namespace
