#include "simulation/bubble_rng.h"

namespace spumora {

namespace {

constexpr uint32_t kMultiplier = 1103515245u;
constexpr uint32_t kIncrement = 12345u;
// 2 / 32767 as a double: maps the outputs 0 to 32767 onto [-1, 1].
constexpr double kUniformScale = 6.103701895199438e-05;

}  // namespace

int32_t BubbleRng::Next() {
  state_ = state_ * kMultiplier + kIncrement;  // unsigned: wraps modulo 2^32
  return int32_t((state_ >> 16) & 0x7FFFu);
}

double BubbleRng::Uniform() { return Next() * kUniformScale - 1.0; }

}  // namespace spumora
