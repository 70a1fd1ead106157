// The host's own cosine against the C library's over arguments of every size: within one ulp
// everywhere, including next to multiples of pi/2 where the reduction cancels most digits, and the
// IEEE answers at zero, the infinities and NaN.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "minihost/host_cos.h"

namespace minihost {
namespace {

// Distance in representable doubles; both must be finite.
int64_t UlpsApart(double a, double b) {
  const auto ordered = [](double v) {
    const int64_t bits = std::bit_cast<int64_t>(v);
    return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
  };
  const int64_t difference = ordered(a) - ordered(b);
  return difference < 0 ? -difference : difference;
}

void ExpectWithinOneUlp(const std::vector<double>& arguments) {
  int64_t worst = 0;
  double worst_argument = 0;
  for (const double x : arguments) {
    const int64_t apart = UlpsApart(HostCos(x), std::cos(x));
    if (apart > worst) {
      worst = apart;
      worst_argument = x;
    }
  }
  EXPECT_LE(worst, 1) << "at " << std::hexfloat << worst_argument;
}

std::vector<double> Uniform(double low, double high, int count, uint32_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> pick(low, high);
  std::vector<double> values;
  for (int i = 0; i < count; ++i) values.push_back(pick(random));
  return values;
}

TEST(HostCos, WithinOneUlpOfTheLibraryAtEverySize) {
  ExpectWithinOneUlp(Uniform(-0.8, 0.8, 200000, 1));
  ExpectWithinOneUlp(Uniform(-10.0, 10.0, 200000, 2));
  ExpectWithinOneUlp(Uniform(-1e5, 1e5, 200000, 3));
  ExpectWithinOneUlp(Uniform(-1e9, 1e9, 100000, 4));
  // Every exponent of the doubles, with random digits.
  std::mt19937_64 random(5);
  std::vector<double> wide;
  for (int i = 0; i < 200000; ++i) {
    const uint64_t bits =
        (random() & 0x800FFFFFFFFFFFFFull) | (uint64_t(random() % 2046 + 1) << 52);
    wide.push_back(std::bit_cast<double>(bits));
  }
  ExpectWithinOneUlp(wide);
}

TEST(HostCos, WithinOneUlpNextToMultiplesOfHalfPi) {
  std::vector<double> near;
  for (int64_t k = 1; k < 200000; k += 7) {
    const double centre = double(k) * 1.5707963267948966;
    double below = centre, above = centre;
    for (int step = 0; step < 3; ++step) {
      near.push_back(below);
      near.push_back(above);
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, INFINITY);
    }
  }
  near.push_back(std::ldexp(5319372648326337.0, -51));
  near.push_back(1.5707963267948966);
  near.push_back(3.141592653589793);
  near.push_back(0x1.921fb54442d18p-1);  // the end of the kernel's own range, and past it
  near.push_back(std::nextafter(0x1.921fb54442d18p-1, 1.0));
  ExpectWithinOneUlp(near);
}

// The double nearest a multiple of pi/2 of all: 6381956970095103 x 2^797 lies 2^-61 from one, so
// the reduction keeps only the digits far below the point. The C library misses its cosine by 8
// ulps; the value here was computed with 3000-bit integer arithmetic.
TEST(HostCos, TheHardestReductionOfAllDoubles) {
  EXPECT_EQ(HostCos(std::ldexp(6381956970095103.0, 797)), -0x1.14ae72e6ba22fp-61);
}

TEST(HostCos, SpecialValues) {
  EXPECT_EQ(HostCos(0.0), 1.0);
  EXPECT_EQ(HostCos(-0.0), 1.0);
  EXPECT_EQ(HostCos(std::numeric_limits<double>::denorm_min()), 1.0);
  EXPECT_EQ(HostCos(1e-9), 1.0);
  EXPECT_EQ(HostCos(-3.141592653589793), -1.0);
  EXPECT_EQ(HostCos(3.141592653589793), -1.0);
  EXPECT_EQ(HostCos(2.0), HostCos(-2.0));
  EXPECT_LE(UlpsApart(HostCos(std::numeric_limits<double>::max()),
                      std::cos(std::numeric_limits<double>::max())),
            1);
  EXPECT_TRUE(std::isnan(HostCos(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(HostCos(std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isnan(HostCos(-std::numeric_limits<double>::infinity())));
}

}  // namespace
}  // namespace minihost
