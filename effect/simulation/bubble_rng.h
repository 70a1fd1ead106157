// The bubbles' pseudo-random sequence: a 32-bit linear congruential generator restarted from the
// same seed on every frame, so bubble k is the same bubble on every frame.
#pragma once

#include <cstdint>

namespace spumora {

class BubbleRng {
 public:
  // Which bubbles the effect has: another seed is another field of bubbles, so every frame
  // already rendered, and every golden frame, depends on this one.
  static constexpr uint32_t kSeed = 1024;

  // An integer from 0 to 32767.
  int32_t Next();
  // Next() mapped onto [-1, 1].
  double Uniform();

 private:
  uint32_t state_ = kSeed;
};

}  // namespace spumora
