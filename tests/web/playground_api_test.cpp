// The playground's C API built natively, so that the sanitizer builds see its paths: frames at
// every depth and background, an image layer, and refusals that leave the frame as it was.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "web/playground_api.h"

namespace {

// Hands the C handle back through spumora_destroy when the owner leaves scope, so an ASSERT that
// returns from a test early still releases it.
struct Destroy {
  void operator()(SpumoraPlayground* playground) const { spumora_destroy(playground); }
};
using Playground = std::unique_ptr<SpumoraPlayground, Destroy>;

// The check is not fatal, so a null handle is still returned after the failure is recorded. The
// reason is read from spumora_startup_error, which takes no handle, since there is none to ask.
Playground Create() {
  Playground playground(spumora_create());
  EXPECT_TRUE(playground) << spumora_startup_error();
  return playground;
}

// Copies the pixels into a vector of the caller's own, so a frame taken earlier can be compared
// after later renders. With no frame it records a failure and returns an empty vector.
std::vector<uint8_t> Frame(SpumoraPlayground* playground) {
  const uint8_t* pixels = spumora_frame_rgba8(playground);
  EXPECT_NE(pixels, nullptr) << spumora_last_error(playground);
  if (!pixels) return {};
  // Four bytes to a pixel, widened to size_t before multiplying: a 96 by 54 frame is 20736 bytes.
  const size_t size =
      size_t(spumora_frame_width(playground)) * size_t(spumora_frame_height(playground)) * 4;
  return std::vector<uint8_t>(pixels, pixels + size);
}

TEST(PlaygroundApi, RendersEveryDepthOverEveryBackground) {
  const Playground playground = Create();
  ASSERT_EQ(spumora_use_card(playground.get(), 96, 54), 0);
  for (const int depth : {8, 16, 32}) {
    for (const int background : {0, 1, 2}) {
      SCOPED_TRACE("depth " + std::to_string(depth) + ", background " + std::to_string(background));
      // One playground serves all nine passes, so each render also follows a change of depth or
      // background from the pass before.
      ASSERT_EQ(spumora_set_render(playground.get(), depth, 180, 1), 0);
      ASSERT_EQ(spumora_set_background(playground.get(), background, 0x336699), 0);
      ASSERT_EQ(spumora_render_frame(playground.get(), 7), 0)
          << spumora_last_error(playground.get());
      // The RGBA8 view has the same size at depth 16 and 32 as at 8.
      EXPECT_EQ(Frame(playground.get()).size(), 96u * 54u * 4u);
      EXPECT_NE(spumora_frame_rgba_float(playground.get()), nullptr);
    }
  }
}

TEST(PlaygroundApi, AnImageIsTheLayer) {
  const Playground playground = Create();
  // 4800 bytes, all 200, the fourth of each pixel included.
  std::vector<uint8_t> image(40 * 30 * 4, 200);
  ASSERT_EQ(spumora_use_image(playground.get(), image.data(), 40, 30), 0);
  ASSERT_EQ(spumora_set_background(playground.get(), 1, 0), 0);
  ASSERT_EQ(spumora_render_frame(playground.get(), 3), 0);
  // No card is set in this test, so 40 by 30 can only have come from the image.
  EXPECT_EQ(spumora_frame_width(playground.get()), 40);
  EXPECT_EQ(spumora_frame_height(playground.get()), 30);
}

// Each end of a control's range is one of its values: a check that refused the maximum (or the
// minimum) would pass every refusal below.
TEST(PlaygroundApi, EachEndOfAControlsRangeIsAccepted) {
  const Playground playground = Create();
  SpumoraPlayground* p = playground.get();
  ASSERT_EQ(spumora_use_card(p, 32, 18), 0);
  const struct {
    int32_t control;
    double value;
  } ends[] = {{1, 0},  {1, 5000}, {2, -30}, {2, 30}, {3, 0}, {3, 600}, {4, 0},
              {4, 50}, {5, 1},    {5, 50},  {6, 1},  {6, 2}, {7, 1},   {7, 5}};
  for (const auto& end : ends) {
    SCOPED_TRACE("control " + std::to_string(end.control) + " at " + std::to_string(end.value));
    EXPECT_EQ(spumora_set_control(p, end.control, end.value), 0) << spumora_last_error(p);
    // Accepting a value is not enough: a frame must also render with it. EXPECT lets the remaining
    // ends run after a failure.
    EXPECT_EQ(spumora_render_frame(p, 2), 0) << spumora_last_error(p);
  }
}

TEST(PlaygroundApi, RefusalsNameTheValueAndChangeNothing) {
  const Playground playground = Create();
  SpumoraPlayground* p = playground.get();
  // Before the first render there is no frame to point to.
  EXPECT_EQ(spumora_frame_rgba8(p), nullptr);
  ASSERT_EQ(spumora_use_card(p, 64, 36), 0);
  ASSERT_EQ(spumora_render_frame(p, 5), 0);
  const std::vector<uint8_t> before = Frame(p);

  // Each call is wrapped so that it runs inside the loop, directly before its message is read. The
  // numbers sit just past a limit where there is one, such as 5001 for a maximum of 5000.
  const std::pair<std::function<int()>, std::string> cases[] = {
      {[&] { return spumora_set_control(p, 21, 1); },
       "control 21 does not exist; the controls are 1 to 20"},
      {[&] { return spumora_set_control(p, 8, 30001); },
       "control 8 (Seed): 30001 is not a value from 0 to 30000"},
      {[&] { return spumora_set_control(p, 1, 5001); },
       "control 1 (Bubble Amount): 5001 is not a value from 0 to 5000"},
      {[&] { return spumora_set_control(p, 7, 6); },
       "control 7 (Shading Type): 6 is not a choice from 1 to 5"},
      {[&] { return spumora_render_frame(p, -1); }, "frame -1 is before frame 0"},
      {[&] { return spumora_set_render(p, 24, 0, 1); }, "depth 24 is not 8, 16 or 32"},
      {[&] { return spumora_set_frame_rate(p, 0, 1); },
       "frame rate 0/1 is not a rate; give a time scale and a frame step above 0"},
      {[&] { return spumora_use_card(p, -3, 10); },
       "card: -3x10 is not a size from 1x1 to 8192x8192"},
      {[&] { return spumora_use_image(p, nullptr, 4, 4); }, "image: no pixels (null address)"},
  };
  for (const auto& [call, message] : cases) {
    EXPECT_EQ(call(), -1) << message;
    EXPECT_EQ(std::string(spumora_last_error(p)), message);
  }
  // Rendering again is what tests the settings: had a refused call altered a control, the depth,
  // the rate or the layer, frame 5 could come out different.
  ASSERT_EQ(spumora_render_frame(p, 5), 0);
  EXPECT_EQ(Frame(p), before);
  // The successful render must also have cleared the last refusal's message.
  EXPECT_STREQ(spumora_last_error(p), "");
  // A null handle is refused like a bad value, and its message is read back through null too.
  EXPECT_EQ(spumora_render_frame(nullptr, 0), -1);
  EXPECT_STREQ(spumora_last_error(nullptr), "no playground (null handle)");
}

}  // namespace
