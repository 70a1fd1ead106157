// Summed-area tables: per-channel running sums over a world, from which the sum over any
// rectangle of pixels is four reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/pf_types.h"
#include "minihost/sampling_channels.h"

namespace minihost {

template <class Sum>
using ChannelSums = std::array<Sum, 4>;  // alpha, red, green, blue

template <class Sum>
class AreaTable {
 public:
  AreaTable(int32_t width, int32_t height)
      : stride_(size_t(width) + 1), sums_(stride_ * (size_t(height) + 1)) {}

  // Sums over the pixels x in [x0, x1), y in [y0, y1). Pairs of neighbouring running sums are
  // subtracted first, which keeps float tables accurate far from their origin.
  ChannelSums<Sum> RectSum(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    const ChannelSums<Sum>& s00 = At(x0, y0);
    const ChannelSums<Sum>& s10 = At(x1, y0);
    const ChannelSums<Sum>& s01 = At(x0, y1);
    const ChannelSums<Sum>& s11 = At(x1, y1);
    ChannelSums<Sum> out;
    for (size_t c = 0; c < out.size(); ++c) out[c] = (s11[c] - s01[c]) - (s10[c] - s00[c]);
    return out;
  }

  // Entry (i, j) holds the sums over the pixels x < i, y < j.
  ChannelSums<Sum>& At(int32_t i, int32_t j) { return sums_[size_t(j) * stride_ + size_t(i)]; }
  const ChannelSums<Sum>& At(int32_t i, int32_t j) const {
    return sums_[size_t(j) * stride_ + size_t(i)];
  }

 private:
  size_t stride_;
  std::vector<ChannelSums<Sum>> sums_;
};

template <class Pixel>
AreaTable<SumOf<Pixel>> BuildAreaTable(const PF_EffectWorld& world) {
  using Sum = SumOf<Pixel>;
  AreaTable<Sum> table(world.width, world.height);
  for (int32_t y = 0; y < world.height; ++y) {
    ChannelSums<Sum> row{};
    for (int32_t x = 0; x < world.width; ++x) {
      const Pixel& p = PixelAt<Pixel>(world, x, y);
      const ChannelSums<Sum>& above = table.At(x + 1, y);
      ChannelSums<Sum>& cell = table.At(x + 1, y + 1);
      for (size_t c = 0; c < row.size(); ++c) {
        row[c] += static_cast<Sum>(p.*kChannels<Pixel>[c]);
        cell[c] = above[c] + row[c];
      }
    }
  }
  return table;
}

}  // namespace minihost
