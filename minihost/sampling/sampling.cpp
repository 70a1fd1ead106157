// The stand-in host's sampling suites.
//
// subpixel_sample interpolates bilinearly between the four pixels around (x, y), pixel (i, j)
// centred at (i, j), reading the edge pixels for positions outside the world. At 8 and 16 bits
// the weights are 16-bit fractions and the result is rounded to nearest, halves upward; at float
// it is interpolated in double.
//
// area_sample averages the box [x - x_radius, x + x_radius] x [y - y_radius, y + y_radius] over
// pixels covering [i - 1/2, i + 1/2] x [j - 1/2, j + 1/2], partly covered pixels weighted by their
// overlap, the box clipped to the world; an axis left with no length (zero radius, or the box
// wholly outside) reads the one pixel nearest the centre, so a box wholly outside the world
// takes its nearest edge pixel. `area` is not read: the mean divides by the clipped box itself.
// The mean is formed in double from exact integer sums (8 and 16 bits) or double sums (float);
// integer results are rounded to nearest, halves upward. Each host world gets one summed-area
// table, built on first use, so a call costs the same whatever the radii; a world the host did
// not create is summed pixel by pixel instead. At 8 and 16 bits a box of a few pixels is summed
// from the pixels in integers, which gives the table's result exactly (small_box_mean.h), a
// narrow one by whole rows (narrow_box_mean.h, deep_window_mean.h). At float a box of up to 256
// cells is summed in double from its own pixels (float_box_mean.h, in one of two orders fixed by
// its size): closer to the exact mean than the table's differences of running sums over the whole
// world, and no table is built for it.
//
// Every form reads the pixels channel by channel as they lie in memory; a world showing a front
// end's RGBA rows (World::ShowingRgba) has its result put into ARGB as the last step
// (ArgbOfRgba), so both layouts give the effect the same pixels.
//
// Both fail with PF_Err_BAD_CALLBACK_PARAM, leaving the destination pixel untouched, for a null
// effect reference, parameter block, source or destination, an empty source, or a source of
// another depth than the suite's.
//
// Which form serves a call, tried from the top; every form gives the scalar sums' bits (each has
// a test holding it to them), so the choice is speed alone, except float's pixel sums, which
// differ from the table's in the last bits where the table's running sums round:
//
//   call, depth         box: columns, cells       form (file)                  why
//   subpixel 8, 16      -                         BilinearSample (bilinear.h)  16-bit weights,
//                                                                              taps in SSE2 lanes
//   subpixel float      -                         BilinearSample, in double    as the effect's own
//   run of subpixels    -                         BilinearSampleRun: the same  no call a point
//                                                 sample at each point         (our own suite)
//   run of boxes 8, 16  as area 8, 16 below       BoxMeanRun (box_mean_run.h): no call a box
//                                                 the same forms each box      (our own suite)
//   area 8              <= 4, <= 256              NarrowBoxMean: one 4-column  metal's commonest
//                                                 window (narrow_box_mean.h)   boxes; no branch
//                                                                              on the width
//   area 8              <= 16, <= 256             NarrowBoxMean: a form per    whole rows in
//                                                 width                        16-bit lanes
//   area 16             <= 4 or <= 8, <= 64,      NarrowBoxMean: a 4- or       every metal/16
//                       window inside memory      8-column window (deep_       box
//                                                 window_mean.h)
//   area 8, 16          <= 64 cells, sum < 2^53   SmallBoxMean: runs summed    the pixels are in
//                                                 in lanes (small_box_mean.h)  cache, the table
//                                                                              (8x their bytes)
//                                                                              is not
//   area float          <= 8 columns, <= 256      FloatWindowMean: columns     metal's commonest
//                       cells                     down the box in 4-pixel      boxes; no branch
//                                                 windows (float_box_mean.h)   on the width
//   area float          <= 256 cells              FloatBoxMean: runs summed    nearer the exact
//                                                 in double lanes (float_box_  mean; a new layer
//                                                 mean.h)                      builds no 66 MB
//                                                                              table
//   area 8, 16, float   larger                    TableBoxMean (table_box_     sixteen reads
//                                                 mean.h, area_table*.h)       whatever the size
//   area, world the     any                       BoxMean over DirectRectSum   no table to share
//   host did not make
//
// With SPUMORA_SCALAR_SAMPLERS (or without SSE2) NarrowBoxMean declines every box and the others
// are their scalar twins (bilinear_scalar.h, ScalarSmallBoxMean, ScalarFloatWindowMean,
// ScalarFloatBoxMean, BoxMean). A commit that adds a form names the one it retires, or says why
// both stay.
#include "minihost/sampling/sampling.h"

#include <new>
#include <type_traits>

#include "minihost/sampling/area_table_cache.h"
#include "minihost/sampling/area_table_mean.h"
#include "minihost/sampling/bilinear.h"
#include "minihost/sampling/box_mean_run.h"
#include "minihost/sampling/deep_window_mean.h"
#include "minihost/sampling/float_box_mean.h"
#include "minihost/sampling/narrow_box_mean.h"
#include "minihost/sampling/sampling_channels.h"
#include "minihost/sampling/small_box_mean.h"
#include "minihost/sampling/table_box_mean.h"
#include "minihost/world.h"

namespace minihost {
namespace {

// Trivially destructible, as every thread-local of the host must be (see area_table_cache.cpp).
thread_local uint64_t sample_calls = 0;
thread_local uint64_t sample_runs = 0;
static_assert(std::is_trivially_destructible_v<decltype(sample_calls)>);

template <class Pixel>
bool CanSampleWorld(PF_ProgPtr effect_ref, const PF_EffectWorld* src, const Pixel* dst_pixel) {
  if (!effect_ref || !src || !dst_pixel) return false;
  return src->data && src->width > 0 && src->height > 0 &&
         DepthOfWorld(*src) == SampleDepth<Pixel>::kDepth;
}

template <class Pixel>
bool CanSample(PF_ProgPtr effect_ref, const PF_SampPB* params, const Pixel* dst_pixel) {
  return params && CanSampleWorld(effect_ref, params->src, dst_pixel);
}

// Counts a call and returns its result, as a sampler's last step. Reaching a thread-local can be
// a call of its own (in a shared object): a sampler that counted on entry kept all its arguments
// in saved registers across it; one that jumps here keeps nothing.
[[gnu::noinline]] PF_Err Counted(PF_Err err) {
  ++sample_calls;
  return err;
}

// A run's points counted as that many calls, so that a frame's count is the same either way.
[[gnu::noinline]] PF_Err CountedRun(PF_Err err, int32_t count) {
  if (count > 0) sample_calls += uint64_t(count);
  ++sample_runs;
  return err;
}

template <class Pixel>
PF_Err SubpixelRun(PF_ProgPtr effect_ref, const PF_EffectWorld* src, const PF_Fixed* x,
                   const PF_Fixed* y, int32_t count, Pixel* dst) {
  if (!CanSampleWorld(effect_ref, src, dst) || !x || !y || count < 0) {
    return CountedRun(PF_Err_BAD_CALLBACK_PARAM, count);
  }
  BilinearSampleRun(*src, x, y, size_t(count), dst);
  if (HoldsRgba(*src)) {
    for (int32_t i = 0; i < count; ++i) dst[i] = ArgbOfRgba(dst[i]);
  }
  return CountedRun(PF_Err_NONE, count);
}

// The samples of a world showing a front end's RGBA rows (World::ShowingRgba): the same forms
// in the world's memory order, the result put into ARGB. Out of line, so that the path of the
// host's own worlds stays as short as it was (the order's test inline cost the bilinear call 8
// instructions).
template <class Pixel>
[[gnu::noinline]] PF_Err SubpixelOfRgba(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y,
                                        Pixel& dst_pixel) {
  Pixel sample;
  BilinearSample(src, x, y, sample);
  dst_pixel = ArgbOfRgba(sample);
  return Counted(PF_Err_NONE);
}

template <class Pixel>
PF_Err SubpixelSample(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                      Pixel* dst_pixel) {
  if (!CanSample(effect_ref, params, dst_pixel)) return Counted(PF_Err_BAD_CALLBACK_PARAM);
  const PF_EffectWorld& src = *params->src;
  if (HoldsRgba(src)) return SubpixelOfRgba(src, x, y, *dst_pixel);
  BilinearSample(src, x, y, *dst_pixel);
  return Counted(PF_Err_NONE);
}

// Every box the 8-bit whole-row sums do not take. Kept out of line, so that AreaSample's path
// for those boxes stays a short leaf.
template <class Pixel>
[[gnu::noinline]] PF_Err SpanMean(const PF_EffectWorld& src, const AxisSpan& x_span,
                                  const AxisSpan& y_span, Pixel& out) {
  if constexpr (std::is_floating_point_v<SumOf<Pixel>>) {
    if (FloatWindowMean(src, x_span, y_span, out)) return PF_Err_NONE;
  }
  const AxisCover across = CoverOfSpan(x_span);
  const AxisCover down = CoverOfSpan(y_span);
  // The pixels of a small box are at hand in the cache where the table, eight times their size
  // at 8 bits, is not. Float's own sums are also closer to the exact mean than the table's.
  if constexpr (std::is_integral_v<SumOf<Pixel>>) {
    if (SmallBoxMean(src, across, down, out)) return PF_Err_NONE;
  } else {
    if (FloatBoxMean(src, across, down, out)) return PF_Err_NONE;
  }
  try {
    if (const auto* table = SharedAreaTable<Pixel>(src)) {
      TableBoxMean(*table, src, across, down, out);
    } else {
      BoxMean(
          across, down,
          [&src](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
            return DirectRectSum<Pixel>(src, x0, y0, x1, y1);
          },
          out);
    }
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  }
  return PF_Err_NONE;
}

// The mean of a box of a world showing RGBA rows, put into ARGB; the destination is left as it
// was where the mean fails.
template <class Pixel>
PF_Err MeanOfRgba(const PF_EffectWorld& src, const AxisSpan& across, const AxisSpan& down,
                  Pixel& dst_pixel) {
  Pixel mean{};
  PF_Err err = PF_Err_NONE;
  bool narrow = false;
  if constexpr (std::is_integral_v<SumOf<Pixel>>) narrow = NarrowBoxMean(src, across, down, mean);
  if (!narrow) err = SpanMean(src, across, down, mean);
  if (err == PF_Err_NONE) dst_pixel = ArgbOfRgba(mean);
  return err;
}

template <class Pixel>
[[gnu::noinline]] PF_Err AreaOfRgba(const PF_EffectWorld& src, const AxisSpan& across,
                                    const AxisSpan& down, Pixel& dst_pixel) {
  return Counted(MeanOfRgba(src, across, down, dst_pixel));
}

// A run of boxes at the integer depths, each the bits of AreaSample's mean of it.
template <class Pixel>
PF_Err AreaRun(PF_ProgPtr effect_ref, const PF_EffectWorld* src, const PF_Fixed* x,
               const PF_Fixed* y, const SpumoraBoxRadii* radii, int32_t count, Pixel* dst) {
  if (!CanSampleWorld(effect_ref, src, dst) || !x || !y || !radii || count < 0) {
    return CountedRun(PF_Err_BAD_CALLBACK_PARAM, count);
  }
  const PF_EffectWorld& world = *src;
  if (HoldsRgba(world)) {
    PF_Err result = PF_Err_NONE;
    for (int32_t i = 0; i < count; ++i) {
      const PF_Err err = MeanOfRgba(world, SpanAxis(x[i], radii[i].x_radius, world.width),
                                    SpanAxis(y[i], radii[i].y_radius, world.height), dst[i]);
      if (err != PF_Err_NONE) result = err;
    }
    return CountedRun(result, count);
  }
  return CountedRun(BoxMeanRun(world, x, y, radii, size_t(count), dst,
                               [&world](const AxisSpan& across, const AxisSpan& down, Pixel& out) {
                                 return SpanMean(world, across, down, out);
                               }),
                    count);
}

template <class Pixel>
PF_Err AreaSample(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                  Pixel* dst_pixel) {
  if (!CanSample(effect_ref, params, dst_pixel)) return Counted(PF_Err_BAD_CALLBACK_PARAM);
  const PF_EffectWorld& src = *params->src;
  const AxisSpan across = SpanAxis(x, params->x_radius, src.width);
  const AxisSpan down = SpanAxis(y, params->y_radius, src.height);
  if (HoldsRgba(src)) return AreaOfRgba(src, across, down, *dst_pixel);
  if constexpr (std::is_integral_v<SumOf<Pixel>>) {
    if (NarrowBoxMean(src, across, down, *dst_pixel)) return Counted(PF_Err_NONE);
  }
  return Counted(SpanMean(src, across, down, *dst_pixel));
}

}  // namespace

uint64_t SampleCallsOnThisThread() { return sample_calls; }
uint64_t SampleRunsOnThisThread() { return sample_runs; }

const PF_Sampling8Suite1& Sampling8Suite() {
  static const PF_Sampling8Suite1 suite{SubpixelSample<PF_Pixel>, AreaSample<PF_Pixel>};
  return suite;
}

const PF_Sampling16Suite1& Sampling16Suite() {
  static const PF_Sampling16Suite1 suite{SubpixelSample<PF_Pixel16>, AreaSample<PF_Pixel16>};
  return suite;
}

const PF_SamplingFloatSuite1& SamplingFloatSuite() {
  static const PF_SamplingFloatSuite1 suite{SubpixelSample<PF_PixelFloat>,
                                            AreaSample<PF_PixelFloat>};
  return suite;
}

const SpumoraRunSamplingSuite1& RunSamplingSuite() {
  static const SpumoraRunSamplingSuite1 suite{SubpixelRun<PF_Pixel>, SubpixelRun<PF_Pixel16>,
                                              SubpixelRun<PF_PixelFloat>, AreaRun<PF_Pixel>,
                                              AreaRun<PF_Pixel16>};
  return suite;
}

}  // namespace minihost
