/*
 * Pins the bubble generator's first outputs and uniforms, and how far one bubble placement
 * advances it, so a changed sequence shows up here.
 */
#include <gtest/gtest.h>

#include "simulation/bubble_placement.h"
#include "simulation/bubble_rng.h"

namespace spumora {
namespace {

TEST(BubbleRng, StartsFromTheFixedSeedWithTheKnownOutputsAndUniforms) {
  BubbleRng rng;
  const int32_t outputs[] = {6457, 24133, 7670, 28769};
  for (int32_t expected : outputs) EXPECT_EQ(rng.Next(), expected);

  BubbleRng bubble1;
  const double uniforms[] = {-0.60588, 0.47301, -0.53185, 0.75597};
  for (double expected : uniforms) EXPECT_NEAR(bubble1.Uniform(), expected, 5e-6);
}

TEST(BubbleRng, EachBubbleTakesExactlyFourSteps) {
  const BubbleField field{0.0, 32.0, {}, 80.0, 45.0, 160.0, 90.0};
  BubbleRng placed;
  PlaceBubble(placed, field, [](double) { return 1.0; });
  // Both generators start from the same seed, so an equal next output means placement took four
  // steps.
  BubbleRng stepped;
  for (int i = 0; i < 4; ++i) stepped.Next();
  EXPECT_EQ(placed.Next(), stepped.Next());
}

}  // namespace
}  // namespace spumora
