// A run of one row's disc pixels, taken through the lens in passes: every pixel located, then
// every sample fetched from the host, then every sample shaded and laid down.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "raster/bubble_copy.h"
#include "raster/bubble_setup.h"
#include "raster/frame_geometry.h"
#include "raster/lens_lanes.h"
#include "raster/lens_sampler.h"
#include "raster/metal_radii.h"

namespace spumora {

// A pixel's work is a long chain through the host's sampling call, and the pixels of a row do not
// depend on one another. In short passes with no call inside the first and last, the processor
// overlaps neighbouring pixels instead of waiting on each chain, and the passes without a call
// take several pixels at once in vector lanes. Each pixel's arithmetic and the order of the
// sampling calls are those of one pixel at a time; that the composites of a run follow all its
// samples reads the same pixels, as the input and the output are different worlds. One array per
// value, each written and read whole, so that no read waits on narrower writes; one spare entry
// each, so that a pair of lanes may run past the last pixel.
template <class Pixel>
struct LensRun {
  static constexpr int32_t kCapacity = 64;
  static constexpr size_t kEntries = size_t(kCapacity) + 1;

  int32_t count = 0;
  std::array<int32_t, kEntries> px{};
  std::array<double, kEntries> dx{};
  std::array<double, kEntries> d2{};
  std::array<PF_Fixed, kEntries> x{};
  std::array<PF_Fixed, kEntries> y{};
  std::array<MetalRadii, kEntries> radii{};
  std::array<double, kEntries> alpha_factor{};
  std::array<Pixel, kEntries> samples{};

  bool full() const { return count == kCapacity; }

  void Add(int32_t column, double distance2, const SamplePoint& point) {
    const auto i = size_t(count++);
    px[i] = column;
    d2[i] = distance2;
    x[i] = point.x;
    y[i] = point.y;
    radii[i] = point.radii;
  }

  // Asks the processor for the lines the run will read and write: the output pixels, and the
  // input pixels under each sample (the host's sample of a point reads the pixels around it in
  // the world the effect handed it, its mean of a small box the box's rows; a large box's mean
  // may read a table instead). For metal only the first boxes are asked for here, the rest
  // while the run is fetched, a few boxes ahead. A hint only; nothing read or written changes.
  void Prefetch(const PF_EffectWorld& input, Pixel* output_row, bool liquid) const {
#if defined(__SSE2__)
    if (count == 0) return;
    // One request a 64-byte line: sixteen 8-bit pixels, eight 16-bit, four float.
    constexpr size_t kPixelsPerLine = std::max<size_t>(1, 64 / sizeof(Pixel));
    for (size_t i = 0; i < size_t(count); i += kPixelsPerLine) {
      _mm_prefetch(reinterpret_cast<const char*>(output_row + px[i]), _MM_HINT_T0);
    }
    _mm_prefetch(reinterpret_cast<const char*>(output_row + px[size_t(count - 1)]), _MM_HINT_T0);
    const auto* data = static_cast<const char*>(input.data);
    const int64_t last_column = int64_t{input.width} - 1;
    const int64_t last_row = int64_t{input.height} - 1;
    if (!liquid) {
      for (size_t i = 0; i < std::min(size_t(count), kBoxesAhead); i += 4) PrefetchBox(input, i);
      return;
    }
    for (size_t i = 0; i < size_t(count); i += 4) {
      const int64_t column = std::clamp<int64_t>(x[i] >> 16, 0, last_column);
      const int64_t line = std::clamp<int64_t>(y[i] >> 16, 0, last_row);
      const char* at = data + line * input.rowbytes + column * int64_t(sizeof(Pixel));
      _mm_prefetch(at, _MM_HINT_T0);
      _mm_prefetch(line < last_row ? at + input.rowbytes : at, _MM_HINT_T0);
    }
#else
    (void)input;
    (void)output_row;
    (void)liquid;
#endif
  }

  // The rows of box i from its left edge, at most kMostPrefetchRows of them; asked for every
  // fourth box, as neighbouring boxes of a few pixels share a line or two of each row. These
  // figures are tuned to the stand-in host's sampler (minihost/sampling/), which sums boxes of
  // up to 256 cells from their pixels and reads a table for the rest; a host whose area sample
  // reads otherwise gets the same pixels, only the hints are then wasted.
  static constexpr int64_t kMostPrefetchRows = 8;
  static constexpr size_t kBoxesAhead = 16;
  // Float box means are read from a table (their sums depend on the order of addition), where
  // the box's pixels would be lines fetched for nothing.
  void PrefetchBox(const PF_EffectWorld& input, size_t i) const {
#if defined(__SSE2__)
    if constexpr (std::is_floating_point_v<decltype(Pixel::alpha)>) return;
    const int64_t column = std::clamp<int64_t>((int64_t{x[i]} - radii[i].x_radius + 32768) >> 16, 0,
                                               int64_t{input.width} - 1);
    const int64_t top = std::clamp<int64_t>((int64_t{y[i]} - radii[i].y_radius + 32768) >> 16, 0,
                                            int64_t{input.height} - 1);
    const int64_t bottom = std::min({(int64_t{y[i]} + radii[i].y_radius + 32768) >> 16,
                                     int64_t{input.height} - 1, top + kMostPrefetchRows - 1});
    const char* at = static_cast<const char*>(input.data) + top * input.rowbytes +
                     column * int64_t(sizeof(Pixel));
    for (int64_t line = top; line <= bottom; ++line, at += input.rowbytes) {
      _mm_prefetch(at, _MM_HINT_T0);
    }
#else
    (void)input;
    (void)i;
#endif
  }

  void Fetch(LensSampler<Pixel>& sampler) {
    if (sampler.liquid()) {
      sampler.FetchPoints(x.data(), y.data(), samples.data(), size_t(count));
    } else if (sampler.box_runs()) {
      // The host takes the boxes in one call, with no room for hints between them.
      sampler.FetchBoxes(x.data(), y.data(), radii.data(), samples.data(), size_t(count));
    } else {
      for (size_t i = 0; i < size_t(count); ++i) {
        if (i % 4 == 0 && i + kBoxesAhead < size_t(count))
          PrefetchBox(sampler.input(), i + kBoxesAhead);
        sampler.FetchBox(x[i], y[i], radii[i], samples[i]);
      }
    }
  }
};

// Asks for the lines of a row's columns x_lo to x_hi, a row ahead of its composite: the frame's
// clear has passed them long before, and a large frame's lines may have left the caches since.
// A hint only.
template <class Pixel>
void PrefetchColumns(const Pixel* row, int32_t x_lo, int32_t x_hi) {
#if defined(__SSE2__)
  const char* at = reinterpret_cast<const char*>(row + x_lo);
  const char* end = reinterpret_cast<const char*>(row + x_hi);
  for (; at < end; at += 64) _mm_prefetch(at, _MM_HINT_T0);
  _mm_prefetch(end, _MM_HINT_T0);
#else
  (void)row;
  (void)x_lo;
  (void)x_hi;
#endif
}

// What locating a row's pixels needs: the bubble, the frame, and the row's offset from the centre.
struct LensRow {
  const FrameGeometry& geometry;
  const BubbleSetup& setup;
  const BubbleCopy& copy;
  double dy;
  double dy2;
};

// Locates the disc pixels of row columns px to x_hi, one at a time, until the run is full;
// returns the first column not taken. The plain form, and the reference of the lanes below.
template <class Pixel>
int32_t LocateRunScalar(LensRun<Pixel>& run, const LensSampler<Pixel>& sampler, const LensRow& row,
                        int32_t px, int32_t x_hi) {
  const BubbleSetup& s = row.setup;
  run.count = 0;
  for (; px <= x_hi && !run.full(); ++px) {
    const double dx = (s.pxc - px) * row.geometry.lx;
    const double d2 = dx * dx + row.dy2;
    if (d2 >= s.R2) continue;
    const double f = d2 * s.lens + 1;
    const double qx = f * dx + row.copy.xc + s.offx;
    const double qy = f * row.dy + row.copy.yc + s.offy;
    run.Add(px, d2, sampler.Locate(d2, qx, qy));
  }
  return px;
}

#if defined(__SSE2__)
namespace lens_run_detail {

// Whether column px lies inside the row's disc, as the scalar code and the lanes below test it.
inline bool InsideDisc(const LensRow& row, int32_t px) {
  const double dx = (row.setup.pxc - px) * row.geometry.lx;
  return !(dx * dx + row.dy2 >= row.setup.R2);
}

// With a finite centre, pixel size, row offset and radius, d2 does not rise from the row's start
// to the centre nor fall beyond it (each rounded step is monotonic), so the disc's columns are one
// span, found from an estimate of its ends and a few tests at them instead of a test a column.
// The span's columns, at most a run's, are taken from px on; returns the first column not taken
// (past the row when the span ends within the run).
template <class Pixel>
int32_t CollectDiscSpan(LensRun<Pixel>& run, const LensRow& row, int32_t px, int32_t x_hi) {
  const double pxc = row.setup.pxc;
  const double half_width =
      std::sqrt(std::max(row.setup.R2 - row.dy2, 0.0)) / std::fabs(row.geometry.lx);
  run.count = 0;
  // The first column inside: left of the centre a column outside has none inside on its left,
  // right of it none on its right.
  const double first_guess = std::ceil(pxc - half_width);
  int32_t first = first_guess > double(px) ? int32_t(std::min(first_guess, double(x_hi) + 1)) : px;
  while (first > px && InsideDisc(row, first - 1)) --first;
  while (first <= x_hi && !InsideDisc(row, first)) {
    if (double(first) >= pxc) return x_hi + 1;
    ++first;
  }
  if (first > x_hi) return x_hi + 1;
  const int32_t limit =
      int32_t(std::min<int64_t>(x_hi, int64_t{first} + LensRun<Pixel>::kCapacity - 1));
  const double last_guess = std::floor(pxc + half_width);
  int32_t last = last_guess < double(limit) ? int32_t(std::max(last_guess, double(first))) : limit;
  while (last < limit && InsideDisc(row, last + 1)) ++last;
  while (last > first && !InsideDisc(row, last)) --last;

  const __m128d pxc_lanes = _mm_set1_pd(pxc);
  const __m128d lx = _mm_set1_pd(row.geometry.lx);
  const __m128d dy2 = _mm_set1_pd(row.dy2);
  // Pairs of columns; the last pair may write one entry past the span, into the run's spare.
  for (int32_t column = first; column <= last; column += 2) {
    const auto i = size_t(column - first);
    const __m128d columns = _mm_set_pd(double(column + 1), double(column));
    const __m128d dx = _mm_mul_pd(_mm_sub_pd(pxc_lanes, columns), lx);
    _mm_storeu_pd(&run.dx[i], dx);
    _mm_storeu_pd(&run.d2[i], _mm_add_pd(_mm_mul_pd(dx, dx), dy2));
    run.px[i] = column;
    run.px[i + 1] = column + 1;
  }
  run.count = last - first + 1;
  return run.full() ? last + 1 : x_hi + 1;
}

// The row's disc pixels, two columns at a time: their columns, dx and d2, packed into the run.
// A NaN d2 counts as inside, as `d2 >= R2` is false for it in the scalar code.
template <class Pixel>
int32_t CollectDiscPixels(LensRun<Pixel>& run, const LensRow& row, int32_t px, int32_t x_hi) {
  const BubbleSetup& s = row.setup;
  if (std::isfinite(s.pxc) && std::isfinite(row.geometry.lx) && std::isfinite(row.dy2) &&
      std::isfinite(s.R2)) {
    return CollectDiscSpan(run, row, px, x_hi);
  }
  const __m128d pxc = _mm_set1_pd(s.pxc);
  const __m128d lx = _mm_set1_pd(row.geometry.lx);
  const __m128d dy2 = _mm_set1_pd(row.dy2);
  const __m128d R2 = _mm_set1_pd(s.R2);
  run.count = 0;
  for (; px <= x_hi && run.count <= LensRun<Pixel>::kCapacity - 2; px += 2) {
    const __m128d columns = _mm_set_pd(double(px + 1), double(px));
    const __m128d dx = _mm_mul_pd(_mm_sub_pd(pxc, columns), lx);
    const __m128d d2 = _mm_add_pd(_mm_mul_pd(dx, dx), dy2);
    int inside = _mm_movemask_pd(_mm_cmpnge_pd(d2, R2));
    if (px == x_hi) inside &= 1;
    if (inside == 0) continue;
    alignas(16) double dx_lanes[2];
    alignas(16) double d2_lanes[2];
    _mm_store_pd(dx_lanes, dx);
    _mm_store_pd(d2_lanes, d2);
    for (int lane = 0; lane < 2; ++lane) {
      if (!(inside & (1 << lane))) continue;
      const auto i = size_t(run.count++);
      run.px[i] = px + lane;
      run.dx[i] = dx_lanes[lane];
      run.d2[i] = d2_lanes[lane];
    }
  }
  return px > x_hi ? x_hi + 1 : px;
}

// The sample points of the collected pixels, two at a time; the last pair may run one entry past
// the run into its spare.
template <class Pixel>
void LocateCollected(LensRun<Pixel>& run, const LensRow& row, bool liquid) {
  using namespace lens_lanes;
  const BubbleSetup& s = row.setup;
  const FrameGeometry& g = row.geometry;
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d lens = _mm_set1_pd(s.lens);
  const __m128d dy = _mm_set1_pd(row.dy);
  const __m128d xc = _mm_set1_pd(row.copy.xc);
  const __m128d yc = _mm_set1_pd(row.copy.yc);
  const __m128d offx = _mm_set1_pd(s.offx);
  const __m128d offy = _mm_set1_pd(s.offy);
  const __m128d Wmax = _mm_set1_pd(s.Wmax);
  const __m128d Hmax = _mm_set1_pd(s.Hmax);
  const __m128d sx_fixed = _mm_set1_pd(g.sx_fixed);
  const __m128d sy_fixed = _mm_set1_pd(g.sy_fixed);
  const bool fold_x = s.Wmax > 0;
  const bool fold_y = s.Hmax > 0;
  const bool folds_both = fold_x && fold_y;
  for (size_t i = 0; i < size_t(run.count); i += 2) {
    const __m128d dx = _mm_loadu_pd(&run.dx[i]);
    const __m128d d2 = _mm_loadu_pd(&run.d2[i]);
    const __m128d f = _mm_add_pd(_mm_mul_pd(d2, lens), one);
    __m128d qx = _mm_add_pd(_mm_add_pd(_mm_mul_pd(f, dx), xc), offx);
    __m128d qy = _mm_add_pd(_mm_add_pd(_mm_mul_pd(f, dy), yc), offy);
    if (liquid) {
      // LiquidFold: a layer with no positive period pins the axis to 0 (the caller keeps
      // non-finite periods to the scalar code). Most points lie in the layer, which one test
      // of both axes finds. The radii are left as they are: liquid's fetch reads none.
      if (!folds_both || !BothInFirstPeriod(qx, Wmax, qy, Hmax)) {
        qx = fold_x ? MirrorFoldLanes(qx, Wmax) : _mm_setzero_pd();
        qy = fold_y ? MirrorFoldLanes(qy, Hmax) : _mm_setzero_pd();
      }
    } else {
      // std::min(d2 x blur, 64) is (64 < v) ? 64 : v, which is min_pd with 64 first.
      const __m128d rad =
          _mm_min_pd(_mm_set1_pd(kMaxMetalRadius), _mm_mul_pd(d2, _mm_set1_pd(s.blur)));
      const __m128d rx = _mm_mul_pd(rad, _mm_set1_pd(g.sx));
      const __m128d ry = _mm_mul_pd(rad, _mm_set1_pd(g.sy));
      const __m128d fixed_one = _mm_set1_pd(65536);
      const __m128d half = _mm_set1_pd(32768);
      alignas(16) int32_t x_radius[4];
      alignas(16) int32_t y_radius[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(x_radius),
                      _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(rx, fixed_one), half)));
      _mm_store_si128(reinterpret_cast<__m128i*>(y_radius),
                      _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(ry, fixed_one), half)));
      for (size_t lane = 0; lane < 2; ++lane) {
        const int64_t quarter_area = (int64_t{x_radius[lane]} * y_radius[lane]) >> 16;
        run.radii[i + lane] =
            MetalRadii{x_radius[lane], y_radius[lane], static_cast<PF_Fixed>(quarter_area * 4)};
      }
      const __m128d two = _mm_set1_pd(2);
      const __m128d w_inner = _mm_sub_pd(Wmax, _mm_mul_pd(two, rx));
      const __m128d h_inner = _mm_sub_pd(Hmax, _mm_mul_pd(two, ry));
      const __m128d folds = _mm_and_pd(_mm_cmpgt_pd(w_inner, one), _mm_cmpgt_pd(h_inner, one));
      const int fold_lanes = _mm_movemask_pd(folds);
      if (fold_lanes != 0) {
        qx = Select(folds, MetalFoldLanes(qx, w_inner, rx, Wmax), qx);
        qy = Select(folds, MetalFoldLanes(qy, h_inner, ry, Hmax), qy);
      }
    }
    StorePair(ToFixedLanes(qx, sx_fixed), &run.x[i]);
    StorePair(ToFixedLanes(qy, sy_fixed), &run.y[i]);
  }
}

}  // namespace lens_run_detail

// LocateRunScalar's results to the bit, two pixels per operation. A layer whose fold period is
// not finite takes the scalar form.
template <class Pixel>
int32_t LocateRunLanes(LensRun<Pixel>& run, const LensSampler<Pixel>& sampler, const LensRow& row,
                       int32_t px, int32_t x_hi) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  if (!(row.setup.Wmax <= kLargest) || !(row.setup.Hmax <= kLargest)) {
    return LocateRunScalar(run, sampler, row, px, x_hi);
  }
  const int32_t next = lens_run_detail::CollectDiscPixels(run, row, px, x_hi);
  lens_run_detail::LocateCollected(run, row, sampler.liquid());
  return next;
}
#endif

// The form the rasteriser takes: lanes where the processor has SSE2 (every x86-64 one).
template <class Pixel>
int32_t LocateRun(LensRun<Pixel>& run, const LensSampler<Pixel>& sampler, const LensRow& row,
                  int32_t px, int32_t x_hi) {
#if defined(__SSE2__)
  return LocateRunLanes(run, sampler, row, px, x_hi);
#else
  return LocateRunScalar(run, sampler, row, px, x_hi);
#endif
}

}  // namespace spumora
