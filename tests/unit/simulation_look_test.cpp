// The look suite's changes to the field, against what each control is said to do: a seed moves
// the homes and nothing else, a variation of 0 is none, the emitter region holds every centre,
// and each bubble's draws are its own.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "simulation/bubble_placement.h"

namespace spumora {
namespace {

double Cos(double x) { return std::cos(x); }

BubbleField MovingField() {
  BubbleField field{12.0, 24.0, {}, 80.0, 45.0, 160.0, 90.0};
  field.offsets = FrameOffsets{-37.5, -40.0, 2.1, 2.6};
  return field;
}

FieldVariation Neutral() { return FieldVariation{0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0}; }

std::vector<BubblePlacement> Place(const BubbleField& field, const FieldVariation* look, int n) {
  BubbleRng rng;
  std::vector<BubblePlacement> bubbles;
  for (int32_t k = 1; k <= n; ++k)
    bubbles.push_back(look ? PlaceBubbleWithLook(rng, k, field, *look, Cos)
                           : PlaceBubble(rng, field, Cos));
  return bubbles;
}

void ExpectSame(const BubblePlacement& a, const BubblePlacement& b) {
  EXPECT_EQ(a.r, b.r);
  EXPECT_EQ(a.xc, b.xc);
  EXPECT_EQ(a.yc, b.yc);
  EXPECT_EQ(a.xe, b.xe);
  EXPECT_EQ(a.ye, b.ye);
}

TEST(PlaceBubbleWithLook, NeutralIsThePlainFieldToTheBit) {
  const FieldVariation neutral = Neutral();
  const auto plain = Place(MovingField(), nullptr, 200);
  const auto looked = Place(MovingField(), &neutral, 200);
  for (size_t i = 0; i < plain.size(); ++i) ExpectSame(plain[i], looked[i]);
}

// Another seed is another field: every home moves, while each bubble keeps its depth (so its
// radius), its wobble and its rise.
TEST(PlaceBubbleWithLook, ASeedMovesTheHomesAndNothingElse) {
  FieldVariation seeded = Neutral();
  seeded.seed = 7;
  BubbleField still = MovingField();
  still.amplitude = 0.0;
  const auto plain = Place(still, nullptr, 100);
  const auto looked = Place(still, &seeded, 100);
  int moved = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(plain[i].r, looked[i].r);
    // The shutter's travel, a function of depth and rise alone, is the same.
    EXPECT_NEAR(plain[i].ye - plain[i].yc, looked[i].ye - looked[i].yc, 1e-9);
    EXPECT_EQ(looked[i].xe, looked[i].xc);
    moved += plain[i].xc != looked[i].xc && plain[i].yc != looked[i].yc;
  }
  EXPECT_EQ(moved, 100);
  FieldVariation other = seeded;
  other.seed = 8;
  EXPECT_NE(Place(still, &other, 1)[0].xc, looked[0].xc);
}

TEST(PlaceBubbleWithLook, VariationScalesEachRadiusByItsOwnDrawWithinItsSpread) {
  FieldVariation varied = Neutral();
  varied.size = 1.0;
  FieldVariation half = Neutral();
  half.size = 0.5;
  const BubbleField field = MovingField();
  const auto plain = Place(field, nullptr, 100);
  const auto full = Place(field, &varied, 100);
  const auto halfway = Place(field, &half, 100);
  double smallest = 2.0, largest = 0.0;
  for (size_t i = 0; i < plain.size(); ++i) {
    const double scale = full[i].r / plain[i].r;
    smallest = std::min(smallest, scale);
    largest = std::max(largest, scale);
    EXPECT_NEAR(halfway[i].r / plain[i].r - 1.0, 0.5 * (scale - 1.0), 1e-12);
    EXPECT_EQ(full[i].yc, plain[i].yc);  // the size alone changes
  }
  EXPECT_GE(smallest, 0.25);
  EXPECT_LE(largest, 1.75);
  EXPECT_LT(smallest, 0.5);
  EXPECT_GT(largest, 1.5);
}

TEST(PlaceBubbleWithLook, WobbleVariationChangesTheSwingAndNotTheRest) {
  FieldVariation varied = Neutral();
  varied.wobble = 1.0;
  const BubbleField field = MovingField();
  const auto plain = Place(field, nullptr, 50);
  const auto looked = Place(field, &varied, 50);
  int changed = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(plain[i].r, looked[i].r);
    EXPECT_EQ(plain[i].yc, looked[i].yc);
    changed += plain[i].xc != looked[i].xc;
  }
  EXPECT_EQ(changed, 50);
}

// Every centre, at the frame time and at the shutter's end, through a long rise, lies in the
// region, with the layer at (80, 45) in the output world.
TEST(PlaceBubbleWithLook, TheEmitterRegionHoldsEveryCentre) {
  const FieldVariation regions[] = {{0, 0.0, 0.0, 0.25, 0.5, 0.75, 1.0},
                                    {3, 1.0, 1.0, 0.0, 0.0, 0.1, 0.2},
                                    {0, 0.0, 0.0, 0.4, 0.4, 0.4, 0.6}};
  for (const FieldVariation& region : regions) {
    for (double rise : {0.0, -50.0, -1234.5, 777.0}) {
      BubbleField field = MovingField();
      field.amplitude = 30.0;  // more than the narrow regions are wide
      field.offsets = FrameOffsets{rise, rise - 3.0, 1.0 + rise, 1.3 + rise};
      const double left = 80.0 - 80.0 + region.left * 160.0;
      const double right = region.right * 160.0;
      const double top = 45.0 - 45.0 + region.top * 90.0;
      const double bottom = region.bottom * 90.0;
      for (const BubblePlacement& p : Place(field, &region, 300)) {
        EXPECT_GE(p.xc, left - 1e-9);
        EXPECT_LE(p.xc, right + 1e-9);
        EXPECT_GE(p.yc, top - 1e-9);
        EXPECT_LE(p.yc, bottom + 1e-9);
        EXPECT_GE(p.xe, left - 1e-9);
        EXPECT_LE(p.xe, right + 1e-9);
      }
    }
  }
}

TEST(LookDraw, EachBubblesDrawsAreItsOwnAndWithinMinusOneToOne) {
  double lowest = 1.0, highest = -1.0;
  for (int32_t k = 1; k <= 1000; ++k) {
    const double u = LookDraw(5, k, 2);
    lowest = std::min(lowest, u);
    highest = std::max(highest, u);
    EXPECT_EQ(u, LookDraw(5, k, 2));
    EXPECT_NE(u, LookDraw(5, k, 3));
    EXPECT_NE(u, LookDraw(6, k, 2));
  }
  EXPECT_GE(lowest, -1.0);
  EXPECT_LT(highest, 1.0);
  EXPECT_LT(lowest, -0.99);
  EXPECT_GT(highest, 0.99);
}

}  // namespace
}  // namespace spumora
