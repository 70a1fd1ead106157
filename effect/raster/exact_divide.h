// Exact integer quotients without the divide instruction: the compositing divides by a weight
// that changes from pixel to pixel, too often for the instruction's latency.
#pragma once

#include <cstdint>

namespace spumora {

// floor(n / d) for any n and any d >= 1, from d's double reciprocal and one correction step.
// r = fl(1 / d) and fl(n r) each lie within a relative 2^-53 of their exact values, so n r is
// within n / d x 2^-52 < 2^-20 of n / d (n / d < 2^32): its truncation is the quotient or one
// off either way, and the remainder's sign and size say which.
struct ExactDivisor {
  uint32_t d;
  double reciprocal;
};

inline ExactDivisor MakeDivisor(uint32_t d) { return ExactDivisor{d, 1.0 / double(d)}; }

inline uint32_t DivideExact(uint32_t n, const ExactDivisor& divisor) {
  auto q = static_cast<uint32_t>(static_cast<int64_t>(double(n) * divisor.reciprocal));
  const int64_t remainder = int64_t{n} - int64_t{q} * divisor.d;
  if (remainder < 0) --q;
  if (remainder >= int64_t{divisor.d}) ++q;
  return q;
}

}  // namespace spumora
