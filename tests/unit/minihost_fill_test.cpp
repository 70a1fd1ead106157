// The host's fill of a world whose drawn extent is known: a clear of the whole world to
// transparent black zeroes only the drawn rectangles, and must leave the bytes of a full clear,
// padding included; whatever may have written the world since makes the next clear a full one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "minihost/drawn_extent_suite.h"
#include "minihost/world.h"
#include "minihost/world_fill.h"

namespace {

using minihost::Depth;
using minihost::World;

constexpr int32_t kWidth = 13;
constexpr int32_t kHeight = 9;
const PF_Rect kBoxes[] = {{1, 1, 4, 3}, {6, 2, 12, 8}, {8, 0, 13, 4}};  // the last two overlap
constexpr int32_t kOutsideX = 0, kOutsideY = 8;                         // in no box

// What the effect holds: a copy of the world's record, through which it writes without the
// world's non-const accessors.
PF_EffectWorld RecordOf(const World& world) { return world.pf(); }

// Every byte of every pixel in the box set to `value` through the effect's record.
void Paint(PF_EffectWorld& record, Depth depth, const PF_Rect& box, uint8_t value) {
  const size_t pixel = minihost::BytesPerPixel(depth);
  for (int32_t y = box.top; y < box.bottom; ++y) {
    auto* row = static_cast<uint8_t*>(record.data) + ptrdiff_t(y) * record.rowbytes;
    std::memset(row + size_t(box.left) * pixel, value, size_t(box.right - box.left) * pixel);
  }
}

// The effect's clear and its boxes, each painted after it is named, as the effect draws.
void DrawBoxes(World& world, PF_EffectWorld& record) {
  static int effect;  // any reference: the suite only asks that there be one
  const SpumoraDrawnExtentSuite1& suite = minihost::DrawnExtentSuite();
  ASSERT_EQ(suite.cleared(&effect, &record), PF_Err_NONE);
  for (const PF_Rect& box : kBoxes) {
    ASSERT_EQ(suite.will_draw(&effect, &record, &box), PF_Err_NONE);
    Paint(record, world.depth(), box, 0x3C);
  }
}

bool AllZero(const World& world) {
  const size_t bytes = size_t(world.width()) * minihost::BytesPerPixel(world.depth());
  for (int32_t y = 0; y < world.height(); ++y) {
    const uint8_t* row = world.row<uint8_t>(y);
    for (size_t i = 0; i < bytes; ++i) {
      if (row[i] != 0) return false;
    }
  }
  return true;
}

TEST(MinihostFill, AClearAfterDrawnBoxesLeavesTheBytesOfAFullClear) {
  struct Case {
    const char* name;
    void (*between)(World& world, PF_EffectWorld& record);  // after the boxes, before the clear
    bool
        shortcut;  // the clear zeroes the boxes alone: a pixel written behind the host's back stays
  };
  static constexpr PF_Pixel kGrey{200, 90, 90, 90};
  const Case cases[] = {
      {"boxes drawn", [](World&, PF_EffectWorld&) {}, true},
      {"a world's row written outside the boxes",
       [](World& world, PF_EffectWorld&) { world.row<uint8_t>(kOutsideY)[kOutsideX] = 7; }, false},
      {"its record asked for to write",
       [](World& world, PF_EffectWorld&) { static_cast<void>(world.pf()); }, false},
      {"filled with a colour",
       [](World&, PF_EffectWorld& record) { minihost::FillWorld(record, &kGrey, nullptr); }, false},
      {"a part cleared",
       [](World&, PF_EffectWorld& record) {
         const PF_Rect part{0, 0, 5, 5};
         minihost::FillWorld(record, nullptr, &part);
       },
       false},
  };
  for (const Depth depth : {Depth::k8, Depth::k16, Depth::k32}) {
    for (const Case& c : cases) {
      const std::string what = std::to_string(int(depth)) + "-bit, " + c.name;
      World world(depth, kWidth, kHeight);
      PF_EffectWorld record = RecordOf(world);
      DrawBoxes(world, record);
      c.between(world, record);
      // Behind the host's back, so that a clear of the boxes alone shows.
      Paint(record, depth, PF_Rect{kOutsideX, kOutsideY, kOutsideX + 1, kOutsideY + 1}, 0x11);
      minihost::FillWorld(record, nullptr, nullptr);
      const uint8_t* outside = std::as_const(world).row<uint8_t>(kOutsideY);
      EXPECT_EQ(outside[0], c.shortcut ? 0x11 : 0) << what;
      Paint(record, depth, PF_Rect{kOutsideX, kOutsideY, kOutsideX + 1, kOutsideY + 1}, 0);
      EXPECT_TRUE(AllZero(world)) << what;
      EXPECT_TRUE(world.PaddingIntact()) << what;
      EXPECT_EQ(std::as_const(world).DrawnRects(), nullptr) << what << ": forgotten by the clear";
    }
  }
}

// A new world is all zeros with nothing drawn; a fill with a colour fills the whole world
// whatever its extent says.
TEST(MinihostFill, ANewWorldIsClearAndAColourFillsItAll) {
  for (const Depth depth : {Depth::k8, Depth::k16, Depth::k32}) {
    const std::string what = std::to_string(int(depth)) + "-bit";
    World drawn(depth, kWidth, kHeight);
    ASSERT_NE(std::as_const(drawn).DrawnRects(), nullptr) << what;
    EXPECT_TRUE(std::as_const(drawn).DrawnRects()->empty()) << what;
    EXPECT_TRUE(AllZero(drawn)) << what;
    EXPECT_TRUE(drawn.PaddingIntact()) << what;

    World plain(depth, kWidth, kHeight);
    PF_EffectWorld record = RecordOf(drawn);
    DrawBoxes(drawn, record);
    const PF_Pixel colour{255, 10, 20, 30};
    PF_EffectWorld plain_record = RecordOf(plain);
    minihost::FillWorld(record, &colour, nullptr);
    minihost::FillWorld(plain_record, &colour, nullptr);
    EXPECT_TRUE(drawn.SamePixels(plain)) << what;
    EXPECT_TRUE(drawn.PaddingIntact()) << what;
  }
}

}  // namespace
