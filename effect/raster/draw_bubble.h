// DrawBubble: one bubble drawn into the output as a lens over the input layer. Every pixel of the
// disc samples the layer on the far side of the centre, is shaded, faded across the rim and
// composited over the output.
#pragma once

#include <cstdint>
#include <optional>

#include "host/pf_rows.h"
#include "raster/bubble_copy.h"
#include "raster/bubble_setup.h"
#include "raster/composite_over.h"
#include "raster/depth_traits.h"
#include "raster/frame_geometry.h"
#include "raster/lens_run.h"
#include "raster/lens_sampler.h"
#include "raster/look_shading.h"
#include "raster/mirror_fold.h"
#include "raster/shade.h"
#include "raster/shade_run.h"

namespace spumora {

// The depth's sampling suite is taken from the canvas when the first bubble reaches the output; a
// refused suite raises PF_Err_BAD_CALLBACK_PARAM. A bubble also asks for the run sampling suite,
// which a host may refuse.
template <class Pixel>
void DrawBubble(BubbleCanvas& canvas, const FrameGeometry& geometry, const BubbleLook& look,
                const BubbleCopy& copy) {
  using T = DepthTraits<Pixel>;
  const bool liquid = look.liquid();
  const std::optional<BubbleSetup> setup =
      SetUpBubble(geometry, copy, liquid, canvas.input, canvas.output);
  if (!setup) return;
  const BubbleSetup& s = *setup;
  if (canvas.drawn_extent) {
    const PF_Rect drawn{s.box.x_lo, s.box.y_lo, s.box.x_hi + 1, s.box.y_hi + 1};
    // A refusal only leaves the host reading the whole output.
    static_cast<void>(canvas.drawn_extent->will_draw(canvas.effect_ref, &canvas.output, &drawn));
  }
  const auto& suite = canvas.suites.Get<typename T::SamplingSuite>();
  const SpumoraRunSamplingSuite1* runs = canvas.suites.Find<SpumoraRunSamplingSuite1>();
  LensSampler<Pixel> sampler(suite, runs, canvas.effect_ref, geometry, s, liquid, canvas.input);
  LensRun<Pixel> run;

  for (int32_t py = s.box.y_lo; py <= s.box.y_hi; ++py) {
    const double dy = (s.pyc - py) * geometry.ly;
    const double dy2 = dy * dy;
    Pixel* row = pf::Row<Pixel>(canvas.output, py);
    // Float frames only: their clear and layer pass the last-level cache, so the output's lines
    // are asked for a row ahead (dense/32 about 6 to 10 % faster); at 8 bits the same requests
    // cost more than they saved.
    if constexpr (sizeof(Pixel) == sizeof(PF_PixelFloat)) {
      if (py < s.box.y_hi)
        PrefetchColumns(pf::Row<Pixel>(canvas.output, py + 1), s.box.x_lo, s.box.x_hi);
    }
    const LensRow lens_row{geometry, s, copy, dy, dy2};
    for (int32_t px = s.box.x_lo; px <= s.box.x_hi;) {
      px = LocateRun(run, sampler, lens_row, px, s.box.x_hi);
      run.Prefetch(canvas.input, row, liquid);
      run.Fetch(sampler);
      ShadeRun(run, s, look.shading, copy.alpha_scale);
      if (look.extra) ApplyLookRun(run, s, geometry, py, *look.extra);
      CompositeRun(run, row);
    }
  }
}

}  // namespace spumora
