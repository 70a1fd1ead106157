#include "minihost/host_cos.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace minihost {
namespace {

// The binary digits of 2/pi after the point, 32 to a word, most significant first: enough for the
// exact reduction of the largest double with some 200 bits to spare.
constexpr uint32_t kTwoOverPi[] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
    0xA9E39161, 0x5EE61B08, 0x6599855F, 0x14A06840, 0x8DFFD880, 0x4D732731, 0x06061556, 0xCA73A8C9,
    0x60E27BC0, 0x8C6B47C4, 0x19C367CD, 0xDCE8092A};

// pi/2 as the sum of two doubles.
constexpr double kHalfPiHigh = 0x1.921fb54442d18p+0;
constexpr double kHalfPiLow = 0x1.1a62633145c07p-54;

// Minimax polynomials on [-pi/4, pi/4] for cos(x) - (1 - x^2/2) and sin(x) - x.
constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                 C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                 C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                 S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                 S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;

// cos(x + tail) for |x| <= pi/4 and |tail| below half an ulp of x. 1 - x^2/2 is summed so that its
// rounding error is carried into the small terms.
double CosKernel(double x, double tail) {
  const double z = x * x;
  const double w = z * z;
  const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
  const double hz = 0.5 * z;
  const double one_minus_hz = 1.0 - hz;
  return one_minus_hz + (((1.0 - one_minus_hz) - hz) + (z * r - x * tail));
}

// sin(x + tail), with the same conditions.
double SinKernel(double x, double tail) {
  const double z = x * x;
  const double w = z * z;
  const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
  const double v = z * x;
  return x - ((z * (0.5 * tail - v * r) - tail) - v * S1);
}

struct DoubleDouble {
  double high;
  double low;
};

// a * b exactly, as a sum of two doubles (Dekker's product; no fused multiply-add).
DoubleDouble ExactProduct(double a, double b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const auto split = [](double v) {
    const double scaled = kSplitter * v;
    const double high = scaled - (scaled - v);
    return DoubleDouble{high, v - high};
  };
  const DoubleDouble sa = split(a), sb = split(b);
  const double product = a * b;
  const double error =
      ((sa.high * sb.high - product) + sa.high * sb.low + sa.low * sb.high) + sa.low * sb.low;
  return {product, error};
}

// A copy of the bits, as std::bit_cast does; the browser build's C++ library has no bit_cast.
template <class To, class From>
To BitCopy(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

double PowerOfTwo(int exponent) { return BitCopy<double>(uint64_t(exponent + 1023) << 52); }

// 32 digits of 2/pi from digit `first` on (digit 1 is the first after the point); zeros beyond.
uint32_t TwoOverPiWord(int first) {
  const auto digit_word = [](int index) -> uint64_t {  // the word holding digits 32*index+1...
    return index >= 0 && index < int(std::size(kTwoOverPi)) ? kTwoOverPi[index] : 0;
  };
  const int index = (first - 1) / 32, shift = (first - 1) % 32;
  const uint64_t pair = (digit_word(index) << 32) | digit_word(index + 1);
  return uint32_t(pair >> (32 - shift));
}

// A reduced argument: x = quadrant * pi/2 + angle (mod 2pi), |angle| <= pi/4.
struct Reduced {
  int quadrant;
  DoubleDouble angle;
};

// x * 2/pi modulo 4, from the window of 2/pi's digits that matters for this x: digits whose
// products with x are multiples of 4 drop out, and 256 digits reach far enough below the point
// for the worst case of cancellation among doubles (about 2^-61). Exact up to 2^-128.
Reduced Reduce(double x) {
  const uint64_t bits = BitCopy<uint64_t>(x);
  const uint64_t mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
  const int exponent = int((bits >> 52) & 0x7FF) - 1075;  // x = mantissa * 2^exponent
  const int first = exponent - 1 > 1 ? exponent - 1 : 1;
  constexpr int kWords = 8;

  // product = mantissa * (the window's digits), ten 32-bit words, most significant first.
  uint32_t product[kWords + 2] = {};
  const uint64_t m_high = mantissa >> 32, m_low = mantissa & 0xFFFFFFFF;
  uint64_t carry = 0;
  for (int i = kWords - 1; i >= 0; --i) {
    const uint64_t digits = TwoOverPiWord(first + 32 * i);
    const uint64_t low = digits * m_low + (carry & 0xFFFFFFFF);
    const uint64_t high = digits * m_high + (carry >> 32) + (low >> 32);
    product[i + 2] = uint32_t(low);
    carry = high;
  }
  product[1] = uint32_t(carry);
  product[0] = uint32_t(carry >> 32);

  // The point lies `point` bits above the product's lowest bit, between 254 and 309.
  const int point = first + 32 * kWords - 1 - exponent;
  const auto word = [&](int w) -> uint64_t {  // word w counted from the least significant
    return w >= 0 && w <= kWords + 1 ? product[kWords + 1 - w] : 0;
  };
  const auto bits_from = [&](int lowest) -> uint64_t {  // 64 bits, lowest >= 0
    const int w = lowest / 32, s = lowest % 32;
    if (s == 0) return word(w) | (word(w + 1) << 32);
    return (word(w) >> s) | (word(w + 1) << (32 - s)) | (word(w + 2) << (64 - s));
  };
  int quadrant = int(bits_from(point) & 3);
  uint64_t high = bits_from(point - 64), low = bits_from(point - 128);

  // A fraction of a half or more is taken from the next quadrant, as a negative angle.
  const bool negative = (high >> 63) != 0;
  if (negative) {
    low = ~low + 1;
    high = ~high + (low == 0 ? 1 : 0);
    quadrant = (quadrant + 1) & 3;
  }
  if (high == 0 && low == 0) return {quadrant, {0.0, 0.0}};
  const int zeros = high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(low);
  if (zeros >= 64) {
    high = low << (zeros - 64);
    low = 0;
  } else if (zeros > 0) {
    high = (high << zeros) | (low >> (64 - zeros));
    low <<= zeros;
  }
  const double fraction_high = double(high >> 11) * PowerOfTwo(-53 - zeros);
  const double fraction_low =
      double(((high & 0x7FF) << 42) | (low >> 22)) * PowerOfTwo(-106 - zeros);

  const DoubleDouble main = ExactProduct(fraction_high, kHalfPiHigh);
  const double tail = main.low + (fraction_high * kHalfPiLow + fraction_low * kHalfPiHigh);
  const double angle = main.high + tail;
  const double angle_low = tail - (angle - main.high);
  return negative ? Reduced{quadrant, {-angle, -angle_low}} : Reduced{quadrant, {angle, angle_low}};
}

}  // namespace

double HostCos(double x) {
  const double magnitude = x < 0 ? -x : x;
  if (!(magnitude < std::numeric_limits<double>::infinity()))
    return x - x;  // NaN for NaN and both infinities
  if (magnitude <= 0x1.921fb54442d18p-1) return CosKernel(magnitude, 0.0);
  const Reduced reduced = Reduce(magnitude);
  const DoubleDouble& a = reduced.angle;
  switch (reduced.quadrant) {
    case 0:
      return CosKernel(a.high, a.low);
    case 1:
      return -SinKernel(a.high, a.low);
    case 2:
      return -CosKernel(a.high, a.low);
    default:
      return SinKernel(a.high, a.low);
  }
}

}  // namespace minihost
