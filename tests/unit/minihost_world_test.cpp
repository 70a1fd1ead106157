// A world's padded row must fit the records' 32-bit rowbytes: a wider one would step the
// effect's rows outside the storage. Worlds showing a caller's rows are found by their samplers
// for as long as they live, however many show the same pixels.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "minihost/world.h"

namespace {

TEST(MinihostWorldTest, TheWidestWorldOfEachDepthStillStepsItsRowsInThirtyTwoBits) {
  for (const minihost::Depth depth :
       {minihost::Depth::k8, minihost::Depth::k16, minihost::Depth::k32}) {
    const int64_t widest = minihost::MaxWorldWidth(depth);
    EXPECT_LE(widest * int64_t(minihost::BytesPerPixel(depth)) + minihost::kRowPaddingBytes,
              INT32_MAX);
    EXPECT_GT((widest + 1) * int64_t(minihost::BytesPerPixel(depth)) + minihost::kRowPaddingBytes,
              INT32_MAX);
    // Refused before anything is allocated.
    EXPECT_THROW(minihost::World(depth, int32_t(widest + 1), 2), std::length_error);
    // A world without pixels holds no rows to step over.
    EXPECT_EQ(minihost::World(depth, INT32_MAX, 0).width(), INT32_MAX);
  }
}

// Two renders of one host image show the same pixels: each world keeps its own entry, so the one
// left still leads its samplers to its table when the other goes.
TEST(MinihostWorldTest, WorldsShowingTheSamePixelsAreEachFoundUntilTheyGo) {
  std::vector<uint8_t> pixels(4 * 6 * 3, 7);
  auto first = std::make_unique<minihost::World>(
      minihost::World::ShowingRgba(minihost::Depth::k8, 6, 3, pixels.data(), 24));
  const minihost::World second =
      minihost::World::ShowingRgba(minihost::Depth::k8, 6, 3, pixels.data(), 24);
  EXPECT_EQ(minihost::World::Find(&first->pf()), first.get());
  EXPECT_EQ(minihost::World::Find(&second.pf()), &second);
  // A copy of the record is taken for the latest world, whose table is of the pixels as they are.
  const PF_EffectWorld copy = first->pf();
  EXPECT_EQ(minihost::World::Find(&copy), &second);
  first.reset();
  EXPECT_EQ(minihost::World::Find(&second.pf()), &second);
  // A world of the host's own layout over the same address is another world.
  PF_EffectWorld argb = second.pf();
  argb.world_flags = 0;
  EXPECT_EQ(minihost::World::Find(&argb), nullptr);
  EXPECT_TRUE(minihost::HoldsRgba(second.pf()));
  EXPECT_TRUE(second.PaddingIntact());
}

TEST(MinihostWorldTest, OnlyEightBitAndFloatRowsThatDoNotOverlapAreShown) {
  std::vector<uint8_t> pixels(16 * 4 * 3);
  const auto show = [&](minihost::Depth depth, ptrdiff_t row_bytes) {
    return minihost::World::ShowingRgba(depth, 4, 3, pixels.data() + 32, row_bytes);
  };
  EXPECT_THROW(show(minihost::Depth::k16, 32), std::invalid_argument);
  EXPECT_THROW(show(minihost::Depth::k8, 15), std::invalid_argument);
  EXPECT_THROW(show(minihost::Depth::k32, -63), std::invalid_argument);
  EXPECT_NO_THROW(show(minihost::Depth::k32, -64));
  EXPECT_NO_THROW(show(minihost::Depth::k8, 16));
}

}  // namespace
