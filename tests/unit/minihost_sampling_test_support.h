// Test support for the host's samplers: worlds of known content at each depth, calls through the
// suite tables, and float comparison in units in the last place.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "minihost/sampling/sampling.h"
#include "minihost/world.h"

namespace sampling_test {

// Only the address matters here: it gives the suite calls a non-null effect reference, and inline
// makes it one object for all the test sources that include the header.
inline int effect_state = 0;
inline PF_ProgPtr const kEffectRef = &effect_state;

template <class Pixel>
struct Depth;
template <>
struct Depth<PF_Pixel> {
  static constexpr minihost::Depth kDepth = minihost::Depth::k8;
  static const PF_Sampling8Suite1& Suite() { return minihost::Sampling8Suite(); }
  static constexpr double kMax = 255;
};
template <>
struct Depth<PF_Pixel16> {
  static constexpr minihost::Depth kDepth = minihost::Depth::k16;
  static const PF_Sampling16Suite1& Suite() { return minihost::Sampling16Suite(); }
  // Noise at this depth stops at 32768 although the channel can hold 65535, so a test of the
  // largest sums has to paint that value itself.
  static constexpr double kMax = 32768;
};
template <>
struct Depth<PF_PixelFloat> {
  static constexpr minihost::Depth kDepth = minihost::Depth::k32;
  static const PF_SamplingFloatSuite1& Suite() { return minihost::SamplingFloatSuite(); }
  static constexpr double kMax = 1;
};

template <class Pixel>
minihost::World MakeWorld(int32_t width, int32_t height) {
  return minihost::World(Depth<Pixel>::kDepth, width, height);
}

template <class Pixel, class Colour>
minihost::World PaintedWorld(int32_t width, int32_t height, Colour&& colour_at) {
  minihost::World world = MakeWorld<Pixel>(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) world.at<Pixel>(x, y) = colour_at(x, y);
  }
  // The writes above go straight through at, so the world is told once, after the last of them. A
  // test that writes a pixel later has to tell it again.
  world.MarkPixelsChanged();
  return world;
}

// A channel value from a small deterministic generator: any integer value up to the full value,
// or a float in [0, 1.5).
template <class Pixel>
auto NoiseChannel(uint32_t& state) {
  using Channel = std::remove_cv_t<decltype(Pixel::alpha)>;
  state = state * 1664525u + 1013904223u;
  if constexpr (std::is_floating_point_v<Channel>) {
    return Channel((state >> 8) / double(1u << 24) * 1.5);
  } else {
    // The low bits of such a generator repeat quickly: the lowest eight have a period of 256
    // steps, only 64 pixels of four channels. The shift drops them before the remainder is taken.
    return Channel((state >> 8) % (uint32_t(Depth<Pixel>::kMax) + 1));
  }
}

// A world whose rows are packed without padding, held in memory that ends at its last pixel (so a
// read beyond the world leaves the allocation, which ASan reports), and which the host did not
// make (so it keeps no table for it).
template <class Pixel>
struct PackedWorld {
  std::vector<Pixel> pixels;
  PF_EffectWorld world{};
};

// Noise from `seed`, or every channel at its brightest.
template <class Pixel>
PackedWorld<Pixel> PackedNoise(int32_t width, int32_t height, uint32_t seed, bool brightest) {
  PackedWorld<Pixel> packed;
  packed.pixels.resize(size_t(width) * size_t(height));
  uint32_t state = seed;
  const auto top = std::numeric_limits<decltype(Pixel::alpha)>::max();
  for (Pixel& p : packed.pixels) {
    p = brightest ? Pixel{top, top, top, top}
                  : Pixel{NoiseChannel<Pixel>(state), NoiseChannel<Pixel>(state),
                          NoiseChannel<Pixel>(state), NoiseChannel<Pixel>(state)};
  }
  packed.world.data = packed.pixels.data();
  packed.world.rowbytes = width * int32_t(sizeof(Pixel));
  packed.world.width = width;
  packed.world.height = height;
  if constexpr (sizeof(Pixel::alpha) == 2) packed.world.world_flags = PF_WorldFlag_DEEP;
  return packed;
}

template <class Pixel>
minihost::World NoiseWorld(int32_t width, int32_t height, uint32_t seed) {
  uint32_t state = seed;
  return PaintedWorld<Pixel>(width, height, [&state](int32_t, int32_t) {
    const auto a = NoiseChannel<Pixel>(state);
    const auto r = NoiseChannel<Pixel>(state);
    const auto g = NoiseChannel<Pixel>(state);
    const auto b = NoiseChannel<Pixel>(state);
    return Pixel{a, r, g, b};
  });
}

template <class Pixel>
PF_Err Subpixel(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel& out) {
  PF_SampPB params{};
  params.src = &src;
  return Depth<Pixel>::Suite().subpixel_sample(kEffectRef, x, y, &params, &out);
}

template <class Pixel>
PF_Err Area(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, PF_Fixed x_radius, PF_Fixed y_radius,
            Pixel& out) {
  PF_SampPB params{};
  params.src = &src;
  params.x_radius = x_radius;
  params.y_radius = y_radius;
  // Four times the product of the radii, in 16.16. Radii of 3 and 2 pixels give 6.0, then 24.0,
  // stored as 1572864. The product needs 64 bits, as 196608 * 131072 is already beyond 32.
  params.area = PF_Fixed((int64_t{x_radius} * y_radius >> 16) * 4);
  return Depth<Pixel>::Suite().area_sample(kEffectRef, x, y, &params, &out);
}

inline int64_t UlpDistance(float a, float b) {
  int32_t ia;
  int32_t ib;
  std::memcpy(&ia, &a, sizeof a);
  std::memcpy(&ib, &b, sizeof b);
  // Negative floats count downwards from zero as integers, so neighbouring floats differ by 1
  // across the sign too: -0.0 maps to 0 like +0.0, and the smallest negative value to -1. A NaN
  // still yields a plain number.
  if (ia < 0) ia = INT32_MIN - ia;
  if (ib < 0) ib = INT32_MIN - ib;
  return ia > ib ? int64_t{ia} - ib : int64_t{ib} - ia;
}

}  // namespace sampling_test
