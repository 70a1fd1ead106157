// The sampling step of the lens: a sample point in the input's layer space folded into the
// layer and read through the depth's sampling suite, at a point (liquid) or over a box (metal).
// Where the host offers our run sampling suite, a liquid run's points are read in one call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "host/pf_run_sampling_suite.h"
#include "host/pf_suites.h"
#include "raster/bubble_setup.h"
#include "raster/depth_traits.h"
#include "raster/frame_geometry.h"
#include "raster/metal_radii.h"
#include "raster/mirror_fold.h"

namespace spumora {

// A layer at most one layer-space unit across leaves the liquid fold no positive period (at 0 it
// would divide by zero). Such an axis is pinned to 0, the first pixel's centre, which lies inside
// every non-empty layer.
inline double LiquidFold(double v, double P) { return P > 0 ? MirrorFold(v, P) : 0.0; }

// Layer space to the input's 16.16 pixels. 16.16 names positions up to 32768 pixels, which a disc
// thousands of pixels wide on a wider layer passes; such a position is held at the end of the
// range, where the host samples the layer's edge, as it does for any point beyond it.
inline PF_Fixed ToFixedPosition(double v, double scale_fixed) {
  constexpr PF_Fixed kLowest = std::numeric_limits<PF_Fixed>::min();
  constexpr PF_Fixed kHighest = std::numeric_limits<PF_Fixed>::max();
  const double fixed = v * scale_fixed;
  if (!(fixed < double(kHighest))) return kHighest;
  if (fixed < double(kLowest)) return kLowest;
  return static_cast<PF_Fixed>(fixed);
}

// The run sampling suite's entry for a depth.
inline auto RunEntryOf(const SpumoraRunSamplingSuite1& suite, const PF_Pixel*) {
  return suite.subpixel_run8;
}
inline auto RunEntryOf(const SpumoraRunSamplingSuite1& suite, const PF_Pixel16*) {
  return suite.subpixel_run16;
}
inline auto RunEntryOf(const SpumoraRunSamplingSuite1& suite, const PF_PixelFloat*) {
  return suite.subpixel_run_float;
}

template <class Pixel>
using AreaRunEntry = PF_Err (*)(PF_ProgPtr, const PF_EffectWorld*, const PF_Fixed*, const PF_Fixed*,
                                const SpumoraBoxRadii*, int32_t, Pixel*);

// The suite's run of boxes for a depth; float boxes are sampled one a call.
inline AreaRunEntry<PF_Pixel> AreaRunEntryOf(const SpumoraRunSamplingSuite1& suite,
                                             const PF_Pixel*) {
  return suite.area_run8;
}
inline AreaRunEntry<PF_Pixel16> AreaRunEntryOf(const SpumoraRunSamplingSuite1& suite,
                                               const PF_Pixel16*) {
  return suite.area_run16;
}
inline AreaRunEntry<PF_PixelFloat> AreaRunEntryOf(const SpumoraRunSamplingSuite1&,
                                                  const PF_PixelFloat*) {
  return nullptr;
}

// Where one pixel reads the layer: a position in the input's 16.16 pixels and, for metal, the
// box around it.
struct SamplePoint {
  PF_Fixed x;
  PF_Fixed y;
  MetalRadii radii;
};

// Locating a sample (the fold and the conversion) and fetching it from the host are apart, so
// that the caller can locate a run of pixels before it calls the host for them.
template <class Pixel>
class LensSampler {
 public:
  using Suite = typename DepthTraits<Pixel>::SamplingSuite;

  // `runs` is the host's run sampling suite, or null where it offers none.
  LensSampler(const Suite& suite, const SpumoraRunSamplingSuite1* runs, PF_ProgPtr effect_ref,
              const FrameGeometry& geometry, const BubbleSetup& setup, bool liquid,
              const PF_EffectWorld& input)
      : suite_(suite),
        run_entry_(runs ? RunEntryOf(*runs, static_cast<const Pixel*>(nullptr)) : nullptr),
        area_run_entry_(runs ? AreaRunEntryOf(*runs, static_cast<const Pixel*>(nullptr)) : nullptr),
        effect_ref_(effect_ref),
        geometry_(geometry),
        setup_(setup),
        liquid_(liquid) {
    params_.src = &input;
  }

  bool liquid() const { return liquid_; }
  const PF_EffectWorld& input() const { return *params_.src; }

  SamplePoint Locate(double d2, double qx, double qy) const {
    return liquid_ ? LocateLiquid(qx, qy) : LocateMetal(d2, qx, qy);
  }

  // The points of a run, in order. The host's result is ignored: each pixel is cleared before its
  // call, so a failed call leaves transparent black, which composites to no change (a refused run
  // writes nothing, and is cleared after). The suite's entry and the effect's reference are read
  // once for the run, not again after every call.
  void FetchPoints(const PF_Fixed* x, const PF_Fixed* y, Pixel* pixels, size_t count) {
    if (run_entry_) {
      if (run_entry_(effect_ref_, params_.src, x, y, static_cast<int32_t>(count), pixels) !=
          PF_Err_NONE) {
        std::fill_n(pixels, count, Pixel{});
      }
      return;
    }
    const auto sample = suite_.subpixel_sample;
    const PF_ProgPtr effect_ref = effect_ref_;
    for (size_t i = 0; i < count; ++i) {
      pixels[i] = Pixel{};
      sample(effect_ref, x[i], y[i], &params_, &pixels[i]);
    }
  }

  // Whether the host takes a run's boxes in one call.
  bool box_runs() const { return area_run_entry_ != nullptr; }

  // The boxes of a run in one call, where box_runs(). Every pixel is cleared first, so that a box
  // the host fails, or a refused run, leaves transparent black, as a failed call of FetchBox does.
  void FetchBoxes(const PF_Fixed* x, const PF_Fixed* y, const MetalRadii* radii, Pixel* pixels,
                  size_t count) {
    std::fill_n(pixels, count, Pixel{});
    area_run_entry_(effect_ref_, params_.src, x, y, radii, static_cast<int32_t>(count), pixels);
  }

  void FetchBox(PF_Fixed x, PF_Fixed y, const MetalRadii& radii, Pixel& pixel) {
    pixel = Pixel{};
    params_.x_radius = radii.x_radius;
    params_.y_radius = radii.y_radius;
    params_.area = radii.area;
    suite_.area_sample(effect_ref_, x, y, &params_, &pixel);
  }

 private:
  SamplePoint LocateLiquid(double qx, double qy) const {
    qx = LiquidFold(qx, setup_.Wmax);
    qy = LiquidFold(qy, setup_.Hmax);
    return SamplePoint{ToFixedPosition(qx, geometry_.sx_fixed),
                       ToFixedPosition(qy, geometry_.sy_fixed), MetalRadii{}};
  }

  SamplePoint LocateMetal(double d2, double qx, double qy) const {
    const double rad = std::min(d2 * setup_.blur, kMaxMetalRadius);
    const double rx = rad * geometry_.sx;
    const double ry = rad * geometry_.sy;
    const MetalRadii radii = MetalSamplingRadii(rx, ry);
    const double w_inner = setup_.Wmax - 2 * rx;
    const double h_inner = setup_.Hmax - 2 * ry;
    if (w_inner > 1 && h_inner > 1) {
      qx = MetalFold(qx, w_inner, rx, setup_.Wmax);
      qy = MetalFold(qy, h_inner, ry, setup_.Hmax);
    }
    return SamplePoint{ToFixedPosition(qx, geometry_.sx_fixed),
                       ToFixedPosition(qy, geometry_.sy_fixed), radii};
  }

  const Suite& suite_;
  decltype(RunEntryOf(std::declval<const SpumoraRunSamplingSuite1&>(),
                      static_cast<const Pixel*>(nullptr))) run_entry_;
  AreaRunEntry<Pixel> area_run_entry_;
  PF_ProgPtr effect_ref_;
  const FrameGeometry& geometry_;
  const BubbleSetup& setup_;
  bool liquid_;
  PF_SampPB params_{};
};

}  // namespace spumora
