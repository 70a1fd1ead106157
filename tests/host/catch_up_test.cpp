// Catch-up: an instance brought to a frame through one-pixel renders holds the cache that one
// in-order pass over whole frames leaves there, so the frame it renders next is that pass's frame.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bridge/catch_up.h"
#include "tests/host/render_support.h"

namespace {

using minihost::FaultPlan;
using minihost::HostCall;
using namespace render_test;
using namespace render_test::controls;
using spumora::BubbleCache;
using spumora::bridge::CatchUp;
using spumora::bridge::CatchUpFrames;
using spumora::bridge::CatchUpLayer;
using spumora::bridge::CatchUpOutcome;
using spumora::bridge::FrameRendered;
using spumora::bridge::PassPosition;

// Frames run from 0 to 29. The last keys of several animated controls sit at 29, and the first
// test takes kFrames - 1 as its last chunk start, so changing this number means revisiting both.
constexpr int32_t kFrames = 30;

ParamValue Keys(std::vector<ParamValue::Key> keys) { return ParamValue{std::move(keys)}; }

// Every control changes over the pass; speed and frequency bend, so that a frame integrated from
// time 0 differs from the same frame reached one step at a time.
std::vector<std::pair<int32_t, ParamValue>> EveryControlAnimated() {
  return {
      {kAmount, Keys({{0, 40}, {29, 120}})},
      {kSpeed, Keys({{0, 0.5}, {12, 3}, {29, -1.5}})},
      {kAmplitude, Keys({{0, 4}, {29, 30}})},
      {kFrequency, Keys({{0, 0.25}, {15, 2.5}, {29, 1}})},
      {kSize, Keys({{0, 2}, {29, 5}})},
      {kReflection, Keys({{0, 1}, {14, 2}})},
      {kShading, Keys({{0, 1}, {9, 3}, {19, 5}})},
  };
}

// Bubble Amount exactly 0 at frame 10: that frame leaves the cache alone, so frame 11 integrates
// from time 0 again, and so must catch-up.
std::vector<std::pair<int32_t, ParamValue>> AmountThroughZero() {
  std::vector<std::pair<int32_t, ParamValue>> controls = EveryControlAnimated();
  // Element 0 is the Bubble Amount entry only because EveryControlAnimated lists it first;
  // reordering that list would put these keys on another control.
  controls[0].second = Keys({{0, 50}, {10, 0}, {20, 90}});
  return controls;
}

// One set of render conditions for a pass. The defaults are 8 bits, full resolution, square pixels
// and 25 frames a second (a scale of 25 with a step of 1), without a shutter angle, so a case
// states only what differs.
struct PassCase {
  const char* name;
  std::vector<std::pair<int32_t, ParamValue>> controls;
  Depth depth = Depth::k8;
  int32_t downsample = 1;
  PF_RationalScale pixel_aspect{1, 1};
  uint32_t time_scale = 25;
  int32_t frame_step = 1;
  PF_Fixed shutter_angle = 0;
  bool legacy = false;
};

// The order matters: other tests take Cases()[0] as the case with the default settings and
// Cases()[1] as the one whose amount passes through 0. New cases belong at the end.
std::vector<PassCase> Cases() {
  std::vector<PassCase> cases;
  cases.push_back({"every control animated", EveryControlAnimated()});
  cases.push_back({"Bubble Amount through 0", AmountThroughZero()});
  PassCase half{"half resolution, 2/1 pixels, 29.97 fps", EveryControlAnimated()};
  half.downsample = 2;
  half.pixel_aspect = {2, 1};
  // 30000 time units a second and 1001 units a frame give 29.97 frames a second, so frame times
  // are not whole multiples of a round step.
  half.time_scale = 30000;
  half.frame_step = 1001;
  cases.push_back(half);
  PassCase third{"third resolution, 10/11 pixels, 16 bits, blur", AmountThroughZero()};
  third.depth = Depth::k16;
  third.downsample = 3;
  third.pixel_aspect = {10, 11};
  // PF_Fixed has 16 fraction bits, so this is 0.5.
  third.shutter_angle = 1 << 15;
  cases.push_back(third);
  PassCase legacy{"plain render command, float, 29.97 fps", EveryControlAnimated()};
  legacy.depth = Depth::k32;
  legacy.legacy = true;
  legacy.time_scale = 30000;
  legacy.frame_step = 1001;
  cases.push_back(legacy);
  return cases;
}

class CatchUpTest : public RenderTest {
 protected:
  static RenderSettings SettingsOf(const PassCase& c) {
    RenderSettings settings;
    settings.time_scale = c.time_scale;
    settings.time_step = settings.local_time_step = c.frame_step;
    settings.depth = c.depth;
    settings.downsample_x = settings.downsample_y = PF_RationalScale{1, uint32_t(c.downsample)};
    settings.pixel_aspect_ratio = c.pixel_aspect;
    settings.shutter_angle = c.shutter_angle;
    settings.legacy = c.legacy;
    return settings;
  }

  static RenderSettings AtFrame(const PassCase& c, int32_t frame) {
    RenderSettings settings = SettingsOf(c);
    // Time is counted in units of time_scale, not in frames: with a step of 1001, frame 17 is at
    // 17017.
    settings.current_time = frame * c.frame_step;
    return settings;
  }

  static World LayerOf(const PassCase& c) {
    const World layer = render_test::TestLayer(c.depth, 192, 108);
    // The layer has to match the downsample factor in the settings. 192 x 108 divides evenly by
    // the factors used here: 96 x 54 at 2 and 64 x 36 at 3.
    return c.downsample == 1 ? render_test::CopyOf(layer)
                             : minihost::Downsample(layer, c.downsample, c.downsample);
  }

  // Each call gives a new instance with no frames behind it, so cache contents can't carry over
  // from a pass to the instance compared with it. The controls are set before anything renders.
  std::unique_ptr<Instance> NewInstance(const PassCase& c) {
    auto instance = std::make_unique<Instance>(host_);
    for (const auto& [index, value] : c.controls) instance->SetParam(index, value);
    return instance;
  }

  // One in-order pass over whole frames: the cache after each frame, and each frame's pixels.
  struct Pass {
    std::vector<BubbleCache> caches;
    std::vector<std::vector<uint8_t>> frames;
  };

  // Renders frames 0 to 29 in order on a single instance. caches[f] is the state after frame f, so
  // an instance about to render frame f should hold caches[f - 1].
  Pass FullPass(const PassCase& c, const World& layer) {
    const auto instance = NewInstance(c);
    Pass pass;
    RenderOutput out;
    for (int32_t f = 0; f < kFrames; ++f) {
      instance->Render(layer, AtFrame(c, f), out);
      // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
      // returns a value.
      EXPECT_EQ(out.result, PF_Err_NONE) << c.name << ", frame " << f;
      pass.caches.push_back(CacheOf(*instance));
      pass.frames.push_back(render_test::BytesOf(out.world));
    }
    return pass;
  }
};

// Compares without a tolerance: sums that only come close, for instance through additions made in
// another order, count as a failure.
void ExpectSameCache(const BubbleCache& actual, const BubbleCache& expected,
                     const std::string& where) {
  EXPECT_EQ(actual.cached_time, expected.cached_time) << where;
  EXPECT_EQ(actual.speed_sum, expected.speed_sum) << where;
  EXPECT_EQ(actual.frequency_sum, expected.frequency_sum) << where;
}

TEST_F(CatchUpTest, AnInstanceCaughtUpHoldsTheCacheAndRendersTheFramesOfTheFullPass) {
  for (const PassCase& c : Cases()) {
    const World layer = LayerOf(c);
    const Pass pass = FullPass(c, layer);
    const World small = CatchUpLayer(c.depth);
    // Starts 10, 11 and 12 surround the frame where the amount is 0: catch-up to 11 ends on that
    // frame, and catch-up to 12 also has to pass the fresh integration at 11. A start of 0 would
    // have no earlier cache to compare with.
    for (const int32_t start : {1, 2, 10, 11, 12, 17, kFrames - 1}) {
      const std::string where = std::string(c.name) + ", chunk from " + std::to_string(start);
      const auto instance = NewInstance(c);
      PassPosition position;
      const CatchUpOutcome outcome =
          CatchUp(*instance, small, AtFrame(c, 0), c.frame_step, position, start);
      ASSERT_TRUE(outcome.ok()) << where << ": " << outcome.result;
      EXPECT_EQ(position.next_frame, start) << where;
      ExpectSameCache(CacheOf(*instance), pass.caches[start - 1], where);

      // The chunk's frames are the pass's frames.
      RenderOutput out;
      // Three frames for each chunk, except from 29, where only one is left.
      for (int32_t f = start; f < std::min(start + 3, kFrames); ++f) {
        instance->Render(layer, AtFrame(c, f), out);
        FrameRendered(position, f);
        EXPECT_EQ(render_test::BytesOf(out.world), pass.frames[f]) << where << ", frame " << f;
      }
    }
  }
}

// Without catch-up the fixture's frames would differ; otherwise the test above proves nothing.
TEST_F(CatchUpTest, TheCasesTellAFrameRenderedAloneFromTheSameFrameOfThePass) {
  for (const PassCase& c : Cases()) {
    const World layer = LayerOf(c);
    const Pass pass = FullPass(c, layer);
    const auto alone = NewInstance(c);
    RenderOutput out;
    alone->Render(layer, AtFrame(c, 17), out);
    // Both the sum and the pixels must differ, since a different cache that drew the same picture
    // would leave the pixel comparisons unable to detect a missed catch-up.
    EXPECT_NE(CacheOf(*alone).speed_sum, pass.caches[17].speed_sum) << c.name;
    EXPECT_NE(render_test::BytesOf(out.world), pass.frames[17]) << c.name;
  }
  // Frame 10 of the amount case draws nothing and leaves the cache as frame 9 left it.
  const Pass through_zero = FullPass(Cases()[1], LayerOf(Cases()[1]));
  EXPECT_EQ(through_zero.caches[10].cached_time, through_zero.caches[9].cached_time);
}

TEST_F(CatchUpTest, GapsBetweenFramesAreFilledAndAPositionPastTheFrameStartsAfresh) {
  const PassCase c = Cases()[0];
  const World layer = LayerOf(c);
  const Pass pass = FullPass(c, layer);
  const World small = CatchUpLayer(c.depth);
  const auto instance = NewInstance(c);
  PassPosition position;
  RenderOutput out;
  // A sparse list 3, 9, 20, then a frame before where the instance stands.
  for (const int32_t frame : {3, 9, 20, 5}) {
    const std::string where = "frame " + std::to_string(frame);
    // Catch-up covers the frames from next_frame up to the one before the target. After frame 3
    // the position is 4, so 9 needs 5 (4 to 8); after 9 it is 10, so 20 needs 10. Frame 5 lies
    // behind position 21, so it starts from 0 and needs 5.
    const int64_t expected_catch_up = frame == 3 ? 3 : frame == 9 ? 5 : frame == 20 ? 10 : 5;
    // Must be asked before CatchUp, which moves the position.
    EXPECT_EQ(CatchUpFrames(position, frame), expected_catch_up) << where;
    ASSERT_TRUE(CatchUp(*instance, small, AtFrame(c, 0), c.frame_step, position, frame).ok());
    instance->Render(layer, AtFrame(c, frame), out);
    FrameRendered(position, frame);
    EXPECT_EQ(render_test::BytesOf(out.world), pass.frames[frame]) << where;
    ExpectSameCache(CacheOf(*instance), pass.caches[frame], where);
  }
}

TEST_F(CatchUpTest, FramesBeforeZeroNeedNoCatchUpAndLeaveThePositionAlone) {
  const PassCase c = Cases()[0];
  const auto instance = NewInstance(c);
  PassPosition position;
  EXPECT_EQ(CatchUpFrames(position, -4), 0);
  // Clears the counts so that the check below sees only the calls made during CatchUp.
  host_.ResetCounts();
  ASSERT_TRUE(CatchUp(*instance, CatchUpLayer(c.depth), AtFrame(c, 0), 1, position, -4).ok());
  EXPECT_EQ(host_.Counts()[HostCall::kFill], 0);  // nothing rendered
  FrameRendered(position, -4);
  EXPECT_EQ(position.next_frame, 0);
  EXPECT_EQ(CacheOf(*instance).cached_time, -1);

  // Set by hand, with nothing rendered: a negative frame must not count as one behind the
  // position, which would start afresh and lose the 7.
  position.next_frame = 7;
  EXPECT_EQ(CatchUpFrames(position, -2), 0);
  FrameRendered(position, -2);
  EXPECT_EQ(position.next_frame, 7);
}

TEST_F(CatchUpTest, StoppingAsksBeforeEachFrameAndKeepsWhereItStood) {
  const PassCase c = Cases()[0];
  const World layer = LayerOf(c);
  const Pass pass = FullPass(c, layer);
  const World small = CatchUpLayer(c.depth);
  const auto instance = NewInstance(c);
  PassPosition position;
  std::vector<std::pair<int64_t, int64_t>> asked;
  const CatchUpOutcome stopped =
      CatchUp(*instance, small, AtFrame(c, 0), 1, position, 12, [&](int64_t done, int64_t total) {
        asked.emplace_back(done, total);
        // Returns false once 4 frames are done, so frames 0 to 3 are rendered and frame 4 is asked
        // about but not rendered. That makes five questions, and the cache is the one after frame
        // 3.
        return done < 4;
      });
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.frame, 4);
  EXPECT_EQ(position.next_frame, 4);
  EXPECT_EQ(asked, (std::vector<std::pair<int64_t, int64_t>>{
                       {0, 12}, {1, 12}, {2, 12}, {3, 12}, {4, 12}}));
  ExpectSameCache(CacheOf(*instance), pass.caches[3], "stopped at 4");
  // Going on from there ends where one catch-up would have.
  ASSERT_TRUE(CatchUp(*instance, small, AtFrame(c, 0), 1, position, 12).ok());
  ExpectSameCache(CacheOf(*instance), pass.caches[11], "went on to 12");
}

TEST_F(CatchUpTest, AnEffectErrorNamesTheFrameAndItsCode) {
  const PassCase c = Cases()[0];
  const auto instance = NewInstance(c);
  PassPosition position;
  // The failing frame is 5, the sixth counted from 0, which agrees with the 6 here as long as each
  // catch-up render makes one fill call. An effect that fills more often would fail on an earlier
  // frame, and the expected number would have to change.
  host_.AddFault(FaultPlan{HostCall::kFill, 6, 0x2C});
  const CatchUpOutcome failed =
      CatchUp(*instance, CatchUpLayer(c.depth), AtFrame(c, 0), 1, position, 9);
  EXPECT_EQ(failed.result, 0x2C);
  EXPECT_EQ(failed.frame, 5);
  EXPECT_FALSE(failed.ok());
}

}  // namespace
