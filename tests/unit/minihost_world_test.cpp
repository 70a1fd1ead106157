// A world's padded row must fit the records' 32-bit rowbytes: a wider one would step the
// effect's rows outside the storage.
#include <gtest/gtest.h>

#include <stdexcept>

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

}  // namespace
