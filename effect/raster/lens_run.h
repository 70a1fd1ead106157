// A run of one row's disc pixels, taken through the lens in three passes: every pixel located,
// then every sample fetched from the host, then every sample shaded and laid down.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "raster/lens_sampler.h"
#include "raster/metal_radii.h"

namespace spumora {

// A pixel's work is a long chain through the host's sampling call, and the pixels of a row do not
// depend on one another. In short passes with no call inside the first and last, the processor
// overlaps neighbouring pixels instead of waiting on each chain. Each pixel's arithmetic and the
// order of the sampling calls are those of one pixel at a time; that the composites of a run
// follow all its samples reads the same pixels, as the input and the output are different
// worlds. One array per value, each written and read whole, so that no read waits on narrower
// writes.
template <class Pixel>
struct LensRun {
  static constexpr int32_t kCapacity = 64;

  int32_t count = 0;
  std::array<int32_t, kCapacity> px;
  std::array<double, kCapacity> d2;
  std::array<PF_Fixed, kCapacity> x;
  std::array<PF_Fixed, kCapacity> y;
  std::array<MetalRadii, kCapacity> radii;
  std::array<Pixel, kCapacity> samples;

  bool full() const { return count == kCapacity; }

  void Add(int32_t column, double distance2, const SamplePoint& point) {
    const auto i = size_t(count++);
    px[i] = column;
    d2[i] = distance2;
    x[i] = point.x;
    y[i] = point.y;
    radii[i] = point.radii;
  }

  void Fetch(LensSampler<Pixel>& sampler) {
    if (sampler.liquid()) {
      for (size_t i = 0; i < size_t(count); ++i) sampler.FetchPoint(x[i], y[i], samples[i]);
    } else {
      for (size_t i = 0; i < size_t(count); ++i) sampler.FetchBox(x[i], y[i], radii[i], samples[i]);
    }
  }
};

}  // namespace spumora
