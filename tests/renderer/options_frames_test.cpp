// Frame lists, frame rates and output patterns: what each accepts, and what each refuses with
// a message naming the option and the value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/options/frame_list.h"
#include "renderer/options/frame_pattern.h"
#include "renderer/options/frame_rate.h"
#include "tests/renderer/refusals.h"

namespace render_options {
namespace {

using spumora_test::ExpectRefusals;

// Checks three parsers by table: each accepted text is paired with the exact result it must give,
// and each refused text goes through ExpectRefusals with the option's name and the words expected.
// Frame lists and rates are compared straight after parsing, while a pattern is parsed and then
// formatted with a frame, so its rows test ParseFramePattern and FormatFramePath together. The
// tests share no state, so a new case is just a new row.
TEST(FrameListTest, AcceptsSinglesRangesStepsAndMixtures) {
  const struct {
    std::string text;
    // Whole vectors are compared, so order counts: 9,1,5 stays as written, and 0-2,1-3 gives 0, 1,
    // 2, 3 with the repeated 1 and 2 kept once. A step ends at the last value inside the range, so
    // 0-9x4 stops at 8.
    std::vector<int32_t> frames;
  } cases[] = {
      {"12", {12}},
      {"0", {0}},
      {"0-3", {0, 1, 2, 3}},
      {"4-4", {4}},
      {"0-10x5", {0, 5, 10}},
      {"0-10:5", {0, 5, 10}},
      {"0-9x4", {0, 4, 8}},
      {"1,5,9", {1, 5, 9}},
      {"9,1,5", {9, 1, 5}},
      {"-8--5", {-8, -7, -6, -5}},
      {"-2-1", {-2, -1, 0, 1}},
      {"-5", {-5}},
      {"-6--2x2", {-6, -4, -2}},
      {"0-2,1-3", {0, 1, 2, 3}},
      {" 1 , 2 ", {1, 2}},
      {"3,0-1,7-9:2", {3, 0, 1, 7, 9}},
      {"2147483646-2147483647", {2147483646, 2147483647}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseFrameList(c.text), c.frames) << c.text;
  }
}

// A minus sign can belong to a number, so -5--8 is a reversed range and not a malformed one.
// 3000000000 does not fit int32_t and counts as malformed, while 0-2000000000 fits but would hold
// 2000000001 frames. Where a row has a third string, the message must quote that item and not the
// whole list.
TEST(FrameListTest, RefusesMalformedReversedAndOverlongLists) {
  ExpectRefusals(
      {
          {"5-2", "reversed"},
          {"-5--8", "reversed"},
          {"0-10x0", "step below 1"},
          {"0-10:-2", "step below 1"},
          {"", "not a frame list"},
          {"1,,2", "not a frame list"},
          {"1,", "not a frame list"},
          {"a", "not a frame list"},
          {"1-", "not a frame list"},
          {"--5", "not a frame list"},
          {"5x2", "not a frame list"},
          {"0-10x", "not a frame list"},
          {"1.5", "not a frame list"},
          {"3000000000", "not a frame list"},
          {"0-2000000000", "more than 1000000 frames"},
          {"0-2,5-3", "reversed", "5-3"},
          {"1,2,x", "not a frame list", "x"},
      },
      "--frames", [](const std::string& text) { ParseFrameList(text); });
}

TEST(FrameRateTest, AcceptsWholeRatesFractionsAndNtscNames) {
  const struct {
    std::string text;
    uint32_t time_scale;
    // Fractions come out in lowest terms: 50/2 becomes 25 and 1, while 25/2 stays as it is. 29.97
    // stands for 30000/1001, which is really about 29.97003, so the pair cannot be had by reading
    // the decimal literally.
    int32_t frame_step;
  } cases[] = {
      {"25", 25, 1},
      {"24", 24, 1},
      {"30000/1001", 30000, 1001},
      {"24000/1001", 24000, 1001},
      {"29.97", 30000, 1001},
      {"23.976", 24000, 1001},
      {"59.94", 60000, 1001},
      {"29.970", 30000, 1001},
      {"25.0", 25, 1},
      {"50/2", 25, 1},
      {"25/2", 25, 2},
      {" 30 ", 30, 1},
  };
  for (const auto& c : cases) {
    const FrameRate rate = ParseFrameRate(c.text);
    EXPECT_EQ(rate.time_scale, c.time_scale) << c.text;
    EXPECT_EQ(rate.frame_step, c.frame_step) << c.text;
  }
}

// 12.5 and 29.9 are well-formed numbers, so their message must speak of a fraction and not call
// them malformed; the rate 12.5 is accepted when written 25/2.
TEST(FrameRateTest, RefusesZeroNegativeInexactAndMalformedRates) {
  ExpectRefusals(
      {
          {"0", "not above zero"},
          {"-25", "not above zero"},
          {"25/0", "not above zero"},
          {"0.0", "not above zero"},
          {"12.5", "fraction"},
          {"29.9", "fraction"},
          {"abc", "not a frame rate"},
          {"1/", "not a frame rate"},
          {"/2", "not a frame rate"},
          {".5", "not a frame rate"},
          {"25.", "not a frame rate"},
          {"29.97/1", "not a frame rate"},
          {"", "not a frame rate"},
      },
      "--fps", [](const std::string& text) { ParseFrameRate(text); });
}

TEST(FramePatternTest, FormatsFramesIntoHashAndPercentFields) {
  const struct {
    std::string pattern;
    int32_t frame;
    // The run of hashes is a least width, so 12345 in #### keeps all five digits, and a minus sign
    // comes on top of it: -5 gives -0005. The lowest int32_t is written as -2147483647 - 1 because
    // 2147483648 does not fit an int.
    std::string path;
  } cases[] = {
      {"out_####.png", 7, "out_0007.png"},
      {"out_####.png", 0, "out_0000.png"},
      {"out_####.png", 12345, "out_12345.png"},
      {"out_####.png", -5, "out_-0005.png"},
      {"out_#.png", 42, "out_42.png"},
      {"f%04d.exr", 3, "f0003.exr"},
      {"f%d.png", 42, "f42.png"},
      {"%d", -3, "-3"},
      {"%010d", -2147483647 - 1, "-2147483648"},
      {"100%%_#.png", 4, "100%_4.png"},
      {"dir#/a.png", 2, "dir2/a.png"},
      {"still.png", 9, "still.png"},
      {"a%%b.png", 9, "a%b.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFramePath(ParseFramePattern(c.pattern), c.frame), c.path) << c.pattern;
  }
}

TEST(FramePatternTest, KnowsWhetherThereIsAFrameField) {
  EXPECT_TRUE(ParseFramePattern("a_####.png").has_frame_field());
  EXPECT_TRUE(ParseFramePattern("a_%d.png").has_frame_field());
  EXPECT_FALSE(ParseFramePattern("a.png").has_frame_field());
  // The doubled percent is a literal sign, which leaves the d as plain text.
  EXPECT_FALSE(ParseFramePattern("a_%%d.png").has_frame_field());
}

// Hashes and percent directives count alike as frame fields, so one of each is already too many.
// Ten digits is the widest field for both: %010d is accepted and %011d refused.
TEST(FramePatternTest, RefusesOtherDirectivesAndSecondFields) {
  ExpectRefusals(
      {
          {"%s.png", "% directive"},
          {"%n.png", "% directive"},
          {"%x.png", "% directive"},
          {"%4d.png", "% directive"},
          {"%0d.png", "% directive"},
          {"%011d.png", "% directive"},
          {"%-4d.png", "% directive"},
          {"out%", "% directive"},
          {"out%04", "% directive"},
          {"####_%04d.png", "more than one frame field"},
          {"#_#.png", "more than one frame field"},
          {"%d%d", "more than one frame field"},
          {"###########.png", "more than 10 digits"},
      },
      "--output", [](const std::string& text) { ParseFramePattern(text); });
}

}  // namespace
}  // namespace render_options
