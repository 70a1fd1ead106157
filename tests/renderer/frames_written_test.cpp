// The render's record of the frames it wrote, which keeps a render from ending as a success with
// a frame missing, and the message that names the missing ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/frames_written.h"

namespace {

TEST(FramesWrittenTest, NamesEveryFrameNotMarkedWritten) {
  const std::vector<int32_t> frames = {-3, -2, 0, 1, 2, 3, 7, 2147483647};
  FramesWritten written(frames.size());
  EXPECT_EQ(written.Missing(frames), frames);
  for (size_t i : {0u, 3u, 6u}) written.Wrote(i);
  EXPECT_EQ(written.Missing(frames), (std::vector<int32_t>{-2, 0, 2, 3, 2147483647}));
  for (size_t i = 0; i < frames.size(); ++i) written.Wrote(i);
  EXPECT_TRUE(written.Missing(frames).empty());
}

TEST(FramesWrittenTest, MessageListsRunsAsFrameRanges) {
  const struct {
    std::vector<int32_t> missing;
    size_t asked;
    std::string message;
  } cases[] = {
      {{5}, 8, "frame 5 (1 of the 8 asked for) was not written"},
      {{3, 5, 6, 7}, 8, "frames 3, 5-7 (4 of the 8 asked for) were not written"},
      {{-8, -7, -1, 0, 1}, 20, "frames -8--7, -1-1 (5 of the 20 asked for) were not written"},
      {{0, 2, 4}, 48, "frames 0, 2, 4 (3 of the 48 asked for) were not written"},
      {{2147483646, 2147483647},
       2,
       "frames 2147483646-2147483647 (2 of the 2 asked for) were not written"},
  };
  for (const auto& c : cases) EXPECT_EQ(MissingFramesMessage(c.missing, c.asked), c.message);
}

}  // namespace
