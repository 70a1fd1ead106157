#include "bridge/pixel_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bridge/sample_scale.h"

namespace spumora::bridge {
namespace {

// How each kind of sample meets the world's channels: the world pixel it becomes, the sample's
// full value, and the conversions each way.
struct U8Codec {
  using Pixel = PF_Pixel;
  using Sample = uint8_t;
  static constexpr Sample kFull = 255;
  static uint8_t ToWorld(Sample v) { return v; }
  static Sample FromWorld(uint8_t v) { return v; }
};

// The world has about half as many steps as the samples, so a round trip can change a value: 1 and
// 2 both become 1, which comes back as 2.
struct U16Codec {
  using Pixel = PF_Pixel16;
  using Sample = uint16_t;
  static constexpr Sample kFull = 65535;
  static uint16_t ToWorld(Sample v) { return WorldFrom16(v); }
  static Sample FromWorld(uint16_t v) { return SixteenFromWorld(v); }
};

struct F32Codec {
  using Pixel = PF_PixelFloat;
  using Sample = float;
  static constexpr Sample kFull = 1.0f;
  static float ToWorld(Sample v) { return v; }
  static Sample FromWorld(float v) { return v; }
};

struct F16Codec {
  using Pixel = PF_PixelFloat;
  using Sample = uint16_t;
  // This is a half's bit pattern, not a quantity, so it has to go through ToWorld to become 1.0f.
  static constexpr Sample kFull = 0x3c00;  // 1.0
  static float ToWorld(Sample v) { return HalfToFloat(v); }
  static Sample FromWorld(float v) { return FloatToHalf(v); }
};

// Colour and alpha of one pixel, straightened or premultiplied where their numbers are exact:
// integer samples in the sample's own units, float and half in float.
template <class Traits>
constexpr bool kIntegerSamples =
    std::is_same_v<Traits, U8Codec> || std::is_same_v<Traits, U16Codec>;

float StraightFloat(float colour, float alpha) { return alpha > 0.0f ? colour / alpha : 0.0f; }

// The one place a sample type becomes a codec: calls `work` with a value of it.
template <class Work>
void WithCodec(SampleType sample, Work&& work) {
  // With no default label, a compiler can warn when SampleType gains a value. Anything outside the
  // other cases is handled as 8-bit.
  switch (sample) {
    case SampleType::kU16:
      return work(U16Codec{});
    case SampleType::kF32:
      return work(F32Codec{});
    case SampleType::kF16:
      return work(F16Codec{});
    case SampleType::kU8:
      break;
  }
  return work(U8Codec{});
}

// An 8-bit pixel's four bytes read as one word: the same bytes in the other order (RGBA against
// the world's ARGB) are that word rotated by one byte, which the compiler turns into wide moves
// and shuffles over a whole row.
constexpr int kRgbaRotation = std::endian::native == std::endian::little ? 8 : -8;

// Worlds of at least this many bytes are written past the caches (RotateRow's `stream`), whole
// or in row bands (the world's size decides, not the band's, which is smaller than a cache): a
// 1080p frame's destination is then not read before it is written, nor kept in place of what
// is read next (BM_Ofx/liquid/8 1.72 ms instead of 2.0). Smaller ones fit a cache, where the
// next reader finds them.
constexpr size_t kStreamedBytes = size_t{4} << 20;

bool Streamed(int32_t width, int32_t height) {
  return size_t(width) * size_t(height) * 4 >= kStreamedBytes;
}

void RotateRow(const uint8_t* from, uint8_t* to, int32_t width, int rotation, bool stream) {
  int32_t x = 0;
#if defined(__SSE2__)
  // Whole 16-byte stretches streamed, once the destination is aligned to them.
  while (stream && x < width && (reinterpret_cast<uintptr_t>(to + 4 * size_t(x)) & 15) != 0) {
    uint32_t word;
    std::memcpy(&word, from + 4 * size_t(x), 4);
    word = std::rotr(word, rotation);
    std::memcpy(to + 4 * size_t(x), &word, 4);
    ++x;
  }
  const int right = rotation > 0 ? rotation : 32 + rotation;
  for (; stream && x + 4 <= width; x += 4) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * size_t(x)));
    const __m128i rotated =
        _mm_or_si128(_mm_srli_epi32(words, right), _mm_slli_epi32(words, 32 - right));
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + 4 * size_t(x)), rotated);
  }
#else
  static_cast<void>(stream);
#endif
  for (; x < width; ++x) {
    uint32_t word;
    std::memcpy(&word, from + 4 * size_t(x), 4);
    word = std::rotr(word, rotation);
    std::memcpy(to + 4 * size_t(x), &word, 4);
  }
}

// The row to visit `place`-th: rows in the order they lie in the host's memory, so that a
// bottom-up image (OpenFX's) is walked forward, which the processor's prefetching follows. Walked
// from its top row, the bundle's in-order 1080p frame took 2.7 ms instead of 2.05 (BM_Ofx).
int32_t RowInMemoryOrder(const PixelView& view, int32_t place) {
  return view.row_bytes < 0 ? view.height - 1 - place : place;
}

// Streamed stores are ordered only by a fence: before anyone else reads what RotateRow wrote.
void StoresDone() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

template <class Sample>
Sample* RowOf(const PixelView& view, int32_t y) {
  // A negative stride walks back through memory: with -400, row 2 starts 800 bytes before
  // `top_row`.
  return reinterpret_cast<Sample*>(static_cast<uint8_t*>(view.top_row) +
                                   ptrdiff_t{y} * view.row_bytes);
}

// A premultiplied RGBA sample as the world's straight pixel.
template <class Traits>
typename Traits::Pixel StraightPixel(const typename Traits::Sample* in) {
  typename Traits::Pixel p{};
  if constexpr (kIntegerSamples<Traits>) {
    const auto straight = [&](size_t c) {
      return Traits::ToWorld(typename Traits::Sample(StraightSample(in[c], in[3], Traits::kFull)));
    };
    p.red = straight(0);
    p.green = straight(1);
    p.blue = straight(2);
    p.alpha = Traits::ToWorld(in[3]);
  } else {
    p.alpha = Traits::ToWorld(in[3]);
    p.red = StraightFloat(Traits::ToWorld(in[0]), p.alpha);
    p.green = StraightFloat(Traits::ToWorld(in[1]), p.alpha);
    p.blue = StraightFloat(Traits::ToWorld(in[2]), p.alpha);
  }
  return p;
}

// The world's straight pixel as premultiplied RGBA samples.
template <class Traits>
void PremultipliedSamples(const typename Traits::Pixel& p, typename Traits::Sample* out) {
  if constexpr (kIntegerSamples<Traits>) {
    const auto alpha = Traits::FromWorld(p.alpha);
    const auto times_alpha = [&](auto channel) {
      return typename Traits::Sample(
          PremultipliedSample(Traits::FromWorld(channel), alpha, Traits::kFull));
    };
    out[0] = times_alpha(p.red);
    out[1] = times_alpha(p.green);
    out[2] = times_alpha(p.blue);
    out[3] = alpha;
  } else {
    out[0] = Traits::FromWorld(p.red * p.alpha);
    out[1] = Traits::FromWorld(p.green * p.alpha);
    out[2] = Traits::FromWorld(p.blue * p.alpha);
    out[3] = Traits::FromWorld(p.alpha);
  }
}

template <class Traits>
void IntoWorld(const PixelView& source, minihost::World& world, int32_t top) {
  using Pixel = typename Traits::Pixel;
  using Sample = typename Traits::Sample;
  if constexpr (std::is_same_v<Traits, U8Codec>) {
    if (source.channels == Channels::kRgba && !source.premultiplied) {
      const bool stream = Streamed(world.width(), world.height());
      for (int32_t i = 0; i < source.height; ++i) {
        const int32_t y = RowInMemoryOrder(source, i);
        RotateRow(RowOf<uint8_t>(source, y),
                  reinterpret_cast<uint8_t*>(world.row<PF_Pixel>(top + y)), source.width,
                  -kRgbaRotation, stream);
      }
      StoresDone();
      return;
    }
  }
  for (int32_t i = 0; i < source.height; ++i) {
    const int32_t y = RowInMemoryOrder(source, i);
    const Sample* in = RowOf<Sample>(source, y);
    Pixel* out = world.row<Pixel>(top + y);
    for (int32_t x = 0; x < source.width; ++x) {
      Pixel& p = out[x];
      switch (source.channels) {
        case Channels::kRgba:
          if (source.premultiplied) {
            p = StraightPixel<Traits>(in);
          } else {
            p.red = Traits::ToWorld(in[0]);
            p.green = Traits::ToWorld(in[1]);
            p.blue = Traits::ToWorld(in[2]);
            p.alpha = Traits::ToWorld(in[3]);
          }
          in += 4;
          break;
        case Channels::kRgb:
          p.red = Traits::ToWorld(in[0]);
          p.green = Traits::ToWorld(in[1]);
          p.blue = Traits::ToWorld(in[2]);
          p.alpha = Traits::ToWorld(Traits::kFull);
          in += 3;
          break;
        case Channels::kAlpha:
          p.red = p.green = p.blue = p.alpha = Traits::ToWorld(in[0]);
          in += 1;
          break;
      }
    }
  }
}

// The columns of each row of a copy out that the effect drew into (the drawn extent suite), as
// spans in the copy's own columns, in order and merged; every other pixel is transparent black.
struct DrawnRows {
  std::vector<int32_t> first;  // row i's spans are spans[first[i]] to spans[ends[i]]
  std::vector<int32_t> ends;
  std::vector<std::pair<int32_t, int32_t>> spans;  // [from, to)
};

DrawnRows DrawnRowsOf(const std::vector<PF_Rect>& rects, int32_t left, int32_t top, int32_t width,
                      int32_t height) {
  DrawnRows rows;
  rows.first.assign(size_t(height) + 1, 0);
  const auto clipped = [&](const PF_Rect& r) {
    return PF_Rect{std::max(r.left - left, 0), std::max(r.top - top, 0),
                   std::min(r.right - left, width), std::min(r.bottom - top, height)};
  };
  // How many rectangles reach each row, then each row's place in `spans`.
  for (const PF_Rect& rect : rects) {
    const PF_Rect r = clipped(rect);
    if (r.left >= r.right || r.top >= r.bottom) continue;
    for (int32_t y = r.top; y < r.bottom; ++y) ++rows.first[size_t(y) + 1];
  }
  for (size_t y = 1; y < rows.first.size(); ++y) rows.first[y] += rows.first[y - 1];
  rows.spans.resize(size_t(rows.first.back()));
  rows.ends.assign(rows.first.begin(), rows.first.end() - 1);
  for (const PF_Rect& rect : rects) {
    const PF_Rect r = clipped(rect);
    if (r.left >= r.right || r.top >= r.bottom) continue;
    for (int32_t y = r.top; y < r.bottom; ++y)
      rows.spans[size_t(rows.ends[size_t(y)]++)] = {r.left, r.right};
  }
  for (size_t y = 0; y < size_t(height); ++y) {
    const auto begin = rows.spans.begin() + rows.first[y];
    const auto end = rows.spans.begin() + rows.ends[y];
    std::sort(begin, end);
    auto merged = begin;
    for (auto span = begin; span != end; ++span) {
      if (merged != begin && span->first <= (merged - 1)->second) {
        (merged - 1)->second = std::max((merged - 1)->second, span->second);
      } else {
        *merged++ = *span;
      }
    }
    rows.ends[y] = int32_t(merged - rows.spans.begin());
  }
  return rows;
}

// Columns [from, to) of one row out of the world.
template <class Traits>
void RowOut(const typename Traits::Pixel* in, typename Traits::Sample* out, int32_t from,
            int32_t to, bool premultiplied, bool stream) {
  if constexpr (std::is_same_v<Traits, U8Codec>) {
    if (!premultiplied) {
      RotateRow(reinterpret_cast<const uint8_t*>(in + from),
                reinterpret_cast<uint8_t*>(out) + 4 * size_t(from), to - from, kRgbaRotation,
                stream);
      return;
    }
  }
  static_cast<void>(stream);
  out += 4 * size_t(from);
  for (int32_t x = from; x < to; ++x, out += 4) {
    if (premultiplied) {
      PremultipliedSamples<Traits>(in[x], out);
      continue;
    }
    out[0] = Traits::FromWorld(in[x].red);
    out[1] = Traits::FromWorld(in[x].green);
    out[2] = Traits::FromWorld(in[x].blue);
    out[3] = Traits::FromWorld(in[x].alpha);
  }
}

// Where the effect said where it drew (World::DrawnRects), only those pixels are read and
// converted and the rest written as zeros, which transparent black is in every target format:
// BM_Ofx/liquid/8 read the whole 8 MB world for the 6 % of it the bubbles' boxes cover. These
// rows are written with plain stores: streamed zeros beside converted spans took BM_Ofx/liquid/8
// from 1.05 to 1.35 ms, streamed or not, partial lines or whole.
template <class Traits>
void FromWorld(const minihost::World& world, int32_t left, int32_t top, const PixelView& target) {
  using Pixel = typename Traits::Pixel;
  using Sample = typename Traits::Sample;
  const std::vector<PF_Rect>* drawn = world.DrawnRects();
  const bool stream = !drawn && Streamed(world.width(), world.height());
  const DrawnRows rows =
      drawn ? DrawnRowsOf(*drawn, left, top, target.width, target.height) : DrawnRows{};
  const size_t pixel_bytes = 4 * sizeof(Sample);
  for (int32_t i = 0; i < target.height; ++i) {
    const int32_t y = RowInMemoryOrder(target, i);
    Sample* out = RowOf<Sample>(target, y);
    const Pixel* in = world.row<Pixel>(top + y) + left;
    if (!drawn) {
      RowOut<Traits>(in, out, 0, target.width, target.premultiplied, stream);
      continue;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(out);
    int32_t x = 0;
    for (int32_t k = rows.first[size_t(y)]; k < rows.ends[size_t(y)]; ++k) {
      const auto [from, to] = rows.spans[size_t(k)];
      std::memset(bytes + size_t(x) * pixel_bytes, 0, size_t(from - x) * pixel_bytes);
      RowOut<Traits>(in, out, from, to, target.premultiplied, false);
      x = to;
    }
    std::memset(bytes + size_t(x) * pixel_bytes, 0, size_t(target.width - x) * pixel_bytes);
  }
  StoresDone();
}

void CheckFits(const PixelView& view, const minihost::World& world, int32_t left, int32_t top) {
  // The sums are made in 64 bits so that a large offset plus a size cannot wrap and appear to fit.
  // A view with no rows may have a null `top_row`.
  if (left < 0 || top < 0 || view.width < 0 || view.height < 0 ||
      int64_t{left} + view.width > world.width() || int64_t{top} + view.height > world.height() ||
      DepthOf(view.sample) != world.depth() || (view.height > 0 && !view.top_row)) {
    throw std::invalid_argument("the image does not fit the effect's world in size or depth");
  }
}

}  // namespace

size_t BytesPerSample(SampleType sample) {
  switch (sample) {
    case SampleType::kU16:
    case SampleType::kF16:
      return 2;
    case SampleType::kF32:
      return 4;
    case SampleType::kU8:
      break;
  }
  return 1;
}

size_t BytesPerPixel(const PixelView& view) {
  const size_t channels = view.channels == Channels::kRgba  ? 4
                          : view.channels == Channels::kRgb ? 3
                                                            : 1;
  return channels * BytesPerSample(view.sample);
}

minihost::Depth DepthOf(SampleType sample) {
  switch (sample) {
    case SampleType::kU16:
      return minihost::Depth::k16;
    case SampleType::kF32:
    case SampleType::kF16:
      return minihost::Depth::k32;
    case SampleType::kU8:
      break;
  }
  return minihost::Depth::k8;
}

float HalfToFloat(uint16_t half) {
  const uint32_t sign = uint32_t(half & 0x8000u) << 16;
  const uint32_t exponent = (half >> 10) & 0x1fu;
  uint32_t mantissa = half & 0x3ffu;
  uint32_t bits = 0;
  if (exponent == 0x1f) {
    bits = sign | 0x7f800000u | (mantissa << 13);  // infinity or NaN
  } else if (exponent != 0) {
    bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
  } else if (mantissa == 0) {
    bits = sign;
  } else {
    // Subnormal: shift the leading one up to the implicit bit.
    uint32_t shift = 0;
    while (!(mantissa & 0x400u)) mantissa <<= 1, ++shift;
    bits = sign | ((113 - shift) << 23) | ((mantissa & 0x3ffu) << 13);
  }
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);  // the browser's C++ library has no std::bit_cast
  return value;
}

uint16_t FloatToHalf(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const auto sign = uint16_t((bits >> 16) & 0x8000u);
  const uint32_t exponent = (bits >> 23) & 0xffu;
  uint32_t mantissa = bits & 0x7fffffu;
  if (exponent == 0xff)
    return uint16_t(sign | 0x7c00u | (mantissa ? 0x200u | (mantissa >> 13) : 0u));
  const int32_t e = int32_t(exponent) - 112;  // the half's biased exponent
  if (e >= 31) return uint16_t(sign | 0x7c00u);
  if (e <= 0) {
    if (e < -10) return sign;
    mantissa |= 0x800000u;
    const auto shift = uint32_t(14 - e);
    uint32_t half = mantissa >> shift;
    const uint32_t rest = mantissa & ((1u << shift) - 1);
    const uint32_t halfway = 1u << (shift - 1);
    if (rest > halfway || (rest == halfway && (half & 1u))) ++half;
    return uint16_t(sign | half);
  }
  uint32_t half = (uint32_t(e) << 10) | (mantissa >> 13);
  const uint32_t rest = mantissa & 0x1fffu;
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;  // a carry may reach infinity
  return uint16_t(sign | half);
}

// round(v x 32768 / 65535), halves up, in integers.
uint16_t WorldFrom16(uint16_t sample) { return Rescale<U16Scale, World16Scale>(sample); }

// round(v x 65535 / 32768), halves up; channels above full come out full.
uint16_t SixteenFromWorld(uint16_t channel) { return Rescale<World16Scale, U16Scale>(channel); }

uint16_t PremultipliedSample(uint16_t colour, uint16_t alpha, uint16_t full) {
  if (alpha == full) return std::min(colour, full);  // opaque: the division's own answer, cheaply
  const uint64_t twice = 2 * uint64_t{colour} * alpha + full;
  return uint16_t(std::min<uint64_t>(twice / (2 * uint64_t{full}), full));
}

uint16_t StraightSample(uint16_t colour, uint16_t alpha, uint16_t full) {
  if (alpha == 0) return 0;
  if (alpha == full) return std::min(colour, full);
  const uint64_t twice = 2 * uint64_t{colour} * full + alpha;
  return uint16_t(std::min<uint64_t>(twice / (2 * uint64_t{alpha}), full));
}

bool WorldCanShow(const PixelView& view) {
  const bool world_channels = view.channels == Channels::kRgba && !view.premultiplied &&
                              (view.sample == SampleType::kU8 || view.sample == SampleType::kF32);
  const int64_t row_length = int64_t{view.width} * int64_t(BytesPerPixel(view));
  const int64_t stride = view.row_bytes < 0 ? -int64_t{view.row_bytes} : int64_t{view.row_bytes};
  return world_channels && view.width >= 0 && view.height >= 0 && stride <= INT32_MAX &&
         (view.height <= 1 || stride >= row_length) && (view.top_row || view.height == 0);
}

minihost::World ShowingWorld(const PixelView& view) {
  if (!WorldCanShow(view))
    throw std::invalid_argument("the image is not 8-bit or float RGBA of straight colour");
  return minihost::World::ShowingRgba(DepthOf(view.sample), view.width, view.height, view.top_row,
                                      view.row_bytes);
}

void CopyIntoWorld(const PixelView& source, minihost::World& world) {
  if (source.width != world.width() || source.height != world.height())
    throw std::invalid_argument("the image and the effect's world differ in size");
  CopyRowsIntoWorld(source, world, 0);
  world.MarkPixelsChanged();
}

void CopyRowsIntoWorld(const PixelView& rows, minihost::World& world, int32_t top) {
  if (rows.width != world.width())
    throw std::invalid_argument("the image and the effect's world differ in width");
  CheckFits(rows, world, 0, top);
  WithCodec(rows.sample, [&](auto codec) { IntoWorld<decltype(codec)>(rows, world, top); });
}

void CopyFromWorld(const minihost::World& world, int32_t left, int32_t top,
                   const PixelView& target) {
  CheckFits(target, world, left, top);
  if (target.channels != Channels::kRgba)
    throw std::invalid_argument("the effect's output is written as RGBA only");
  WithCodec(target.sample,
            [&](auto codec) { FromWorld<decltype(codec)>(world, left, top, target); });
}

}  // namespace spumora::bridge
