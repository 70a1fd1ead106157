// DivideExact against the divide instruction: every divisor the 8-bit and 16-bit compositing can
// form, at every quotient step where an estimate one off would show, and every numerator of the
// small divisors.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster/exact_divide.h"

namespace {

using spumora::DivideExact;
using spumora::ExactDivisor;
using spumora::MakeDivisor;

// Numerators n at and beside each multiple k d of d for k in `steps`, up to `largest`; counts the
// mismatches and remembers the first.
struct Mismatches {
  uint64_t count = 0;
  uint32_t n = 0;
  uint32_t d = 0;
  void Check(uint32_t n_value, const ExactDivisor& divisor) {
    if (DivideExact(n_value, divisor) == n_value / divisor.d) return;
    if (count++ == 0) {
      n = n_value;
      d = divisor.d;
    }
  }
};

void CheckAroundMultiples(uint32_t d, const std::vector<uint64_t>& steps, uint64_t largest,
                          Mismatches& mismatches) {
  const ExactDivisor divisor = MakeDivisor(d);
  for (const uint64_t k : steps) {
    const uint64_t multiple = k * d;
    for (const int64_t offset : {-1, 0, 1}) {
      const int64_t n = int64_t(multiple) + offset;
      if (n < 0 || uint64_t(n) > largest) continue;
      mismatches.Check(uint32_t(n), divisor);
    }
  }
}

// 8 bits: d = b 255 + a (255 - b) is at most 255 x 255 and the numerators at most 255 d; every
// divisor up to that bound, every quotient.
TEST(DivideExact, GivesEveryQuotientOfThe8BitCompositing) {
  std::vector<uint64_t> steps;
  for (uint64_t k = 0; k <= 256; ++k) steps.push_back(k);
  Mismatches mismatches;
  for (uint32_t d = 1; d <= 255u * 255u; ++d)
    CheckAroundMultiples(d, steps, 255ull * d, mismatches);
  EXPECT_EQ(mismatches.count, 0u) << mismatches.n << " / " << mismatches.d;
}

TEST(DivideExact, GivesEveryNumeratorOfSmallDivisorsExactly) {
  Mismatches mismatches;
  for (uint32_t d = 1; d <= 512; ++d) {
    const ExactDivisor divisor = MakeDivisor(d);
    for (uint32_t n = 0; n <= 255u * d; ++n) mismatches.Check(n, divisor);
  }
  EXPECT_EQ(mismatches.count, 0u) << mismatches.n << " / " << mismatches.d;
}

// 16 bits: d = b + e is at most 65536 and the numerators at most 65535 d. Every divisor, at the
// smallest and largest quotients, the powers of two and beside them, and a spread between.
TEST(DivideExact, GivesTheQuotientsOfEvery16BitDivisor) {
  std::vector<uint64_t> steps{0, 1, 2, 3, 5, 7, 254, 255, 256, 32767, 32768, 65534, 65535, 65536};
  for (uint64_t p = 4; p < 65536; p *= 2) {
    steps.push_back(p - 1);
    steps.push_back(p + 1);
  }
  uint32_t state = 12345;
  for (int i = 0; i < 48; ++i) {
    state = state * 1664525u + 1013904223u;
    steps.push_back(state >> 16);
  }
  Mismatches mismatches;
  for (uint32_t d = 1; d <= 65536; ++d) CheckAroundMultiples(d, steps, 65535ull * d, mismatches);
  EXPECT_EQ(mismatches.count, 0u) << mismatches.n << " / " << mismatches.d;
}

// Beyond the compositing's range the same holds: the largest numerators and divisors, and dense
// samples of both.
TEST(DivideExact, HoldsForAnyNumeratorAndDivisor) {
  Mismatches mismatches;
  const uint32_t extremes[] = {1,     2,          3,          65535,      65536,
                               65537, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
  for (const uint32_t d : extremes) {
    for (const uint32_t n : extremes) mismatches.Check(n, MakeDivisor(d));
    mismatches.Check(0, MakeDivisor(d));
  }
  uint32_t state = 777;
  for (int i = 0; i < 2000000; ++i) {
    state = state * 1664525u + 1013904223u;
    const uint32_t d = (state >> (i % 31)) | 1u;
    state = state * 1664525u + 1013904223u;
    const uint32_t n = state;
    const ExactDivisor divisor = MakeDivisor(d);
    mismatches.Check(n, divisor);
    const uint32_t near_multiple = n - n % d;
    mismatches.Check(near_multiple, divisor);
    if (near_multiple > 0) mismatches.Check(near_multiple - 1, divisor);
  }
  EXPECT_EQ(mismatches.count, 0u) << mismatches.n << " / " << mismatches.d;
}

}  // namespace
