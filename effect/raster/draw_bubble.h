// DrawBubble: one bubble drawn into the output as a lens over the input layer. Every pixel of the
// disc samples the layer on the far side of the centre, is shaded, faded across the rim and laid
// over the output with the caller's operator.
#pragma once

#include <cstdint>
#include <optional>

#include "host/render_context.h"
#include "raster/bubble_setup.h"
#include "raster/composite_over.h"
#include "raster/depth_traits.h"
#include "raster/frame_geometry.h"
#include "raster/lens_run.h"
#include "raster/lens_sampler.h"
#include "raster/mirror_fold.h"
#include "raster/pixel_rows.h"
#include "raster/shade.h"

namespace spumora {

// Called as DrawBubble<Pixel>(..., CompositeOverOp{}); `over` is invoked as over(src, dst, out)
// with dst and out the same output pixel. The depth's sampling suite is acquired through the
// context when the first bubble reaches the output; a refused suite raises 516.
template <class Pixel, class Over>
void DrawBubble(RenderContext& context, const FrameGeometry& geometry, double r, double xc,
                double yc, int32_t shading, bool liquid, double m, const PF_EffectWorld& input,
                PF_EffectWorld& output, Over over) {
  using T = DepthTraits<Pixel>;
  const std::optional<BubbleSetup> setup = SetUpBubble(geometry, r, xc, yc, liquid, input, output);
  if (!setup) return;
  const BubbleSetup& s = *setup;
  const auto& suite =
      *static_cast<const typename T::SamplingSuite*>(context.suites.Acquire(T::kSuiteSlot));
  LensSampler<Pixel> sampler(suite, context.in_data.effect_ref, geometry, s, liquid, input);
  LensRun<Pixel> run;

  for (int32_t py = s.box.y_lo; py <= s.box.y_hi; ++py) {
    const double dy = (s.pyc - py) * geometry.ly;
    const double dy2 = dy * dy;
    Pixel* row = PixelRow<Pixel>(output, py);
    for (int32_t px = s.box.x_lo; px <= s.box.x_hi;) {
      run.count = 0;
      for (; px <= s.box.x_hi && !run.full(); ++px) {
        const double dx = (s.pxc - px) * geometry.lx;
        const double d2 = dx * dx + dy2;
        if (d2 >= s.R2) continue;
        const double f = d2 * s.lens + 1;
        const double qx = f * dx + xc + s.offx;
        const double qy = f * dy + yc + s.offy;
        run.Add(px, d2, sampler.Locate(d2, qx, qy));
      }
      run.Fetch(sampler);
      for (size_t i = 0; i < size_t(run.count); ++i) {
        Pixel pixel = run.samples[i];
        const double d2 = run.d2[i];
        double af = Shade(pixel, d2 * s.inv, m, shading);
        if (d2 > s.ri2) af = af * ((s.R2 - d2) * s.band);
        pixel.alpha = T::StoreAlpha(pixel.alpha * af);
        Pixel& out = row[run.px[i]];
        over(pixel, out, out);
      }
    }
  }
}

}  // namespace spumora
