/*
 * Draws single bubbles through a fake host and checks which pixels change, what colour and alpha
 * they get, and which host suites are taken and given back. Inputs are mostly one flat colour, so
 * wherever the lens samples the layer the result is known and only coverage, fading, shading and
 * compositing are left to test. Single-pixel tests move the bubble to put a fixed pixel at a
 * chosen squared distance from its centre. The last test drives DrawBubble directly inside
 * GuardHostCall, because it needs several draws to share one context.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "entry/guard.h"
#include "raster/draw_bubble.h"
#include "raster_test_host.h"

namespace spumora {
namespace {

using minihost::World;
using raster_test::Argb;
using raster_test::Bubble;
using raster_test::Draw;
using raster_test::FillWorld;
using raster_test::FullResolution;
using raster_test::Geometry;
using raster_test::kDepthOf;
using raster_test::SuiteHost;

// Each colour has full alpha and non-zero, distinct channels, so a drawn pixel differs from a
// cleared one and swapped channels would show. The primary template has no body, so another pixel
// type needs its own specialisation.
template <class Pixel>
Pixel Opaque();
template <>
PF_Pixel Opaque() {
  return {255, 40, 120, 200};
}
template <>
PF_Pixel16 Opaque() {
  return {32768, 4000, 12000, 20000};
}
template <>
PF_PixelFloat Opaque() {
  return {1.0f, 0.25f, 0.5f, 0.75f};
}

template <class Pixel>
World ConstantWorld(int32_t width, int32_t height, const Pixel& colour) {
  World world(kDepthOf<Pixel>, width, height);
  FillWorld(world, colour);
  return world;
}

// Outer radius squared as the rasteriser forms it at the given mean pixel size.
double OuterRadius2(double r, double avg) {
  const double rp = r + 0.7071 * avg;
  return rp * rp;
}

// Recomputes the disc test for every output pixel and compares it with what was drawn, so both
// missing and stray pixels fail. The output must start cleared, since an undrawn pixel is
// recognised by being all zero.
template <class Pixel>
void ExpectCoversTheDisc(const FrameGeometry& g, const Bubble& b) {
  SuiteHost host;
  const Pixel colour = Opaque<Pixel>();
  const World input = ConstantWorld(40, 30, colour);
  World output(kDepthOf<Pixel>, 40, 30);
  Draw<Pixel>(host, g, b, input, output);

  const double R2 = OuterRadius2(b.r, g.avg);
  for (int32_t y = 0; y < output.height(); ++y) {
    for (int32_t x = 0; x < output.width(); ++x) {
      // The centre is scaled into output pixels first, then the offset is scaled by the pixel
      // size, so d2 is in the units of the radius even with reduced or non-square pixels.
      const double dx = (g.sx * b.xc - x) * g.lx;
      const double dy = (g.sy * b.yc - y) * g.ly;
      const double d2 = dx * dx + dy * dy;
      // This close to the rim, rounding could decide the strict comparison differently here and in
      // the rasteriser. A failure leaves only this helper, and the caller goes on to its next
      // placement.
      ASSERT_GT(std::fabs(d2 - R2), 1e-6) << "the case must not put a pixel centre on the rim";
      const Pixel& p = output.at<Pixel>(x, y);
      // Alpha is left out because the rim fades it, at 8 bits possibly down to 0. The colour still
      // arrives, as an empty destination takes the source whatever its alpha.
      const bool drawn = p.red == colour.red && p.green == colour.green && p.blue == colour.blue;
      EXPECT_EQ(drawn, d2 < R2) << "pixel " << x << "," << y << " r " << b.r << " at " << b.xc
                                << "," << b.yc;
      if (!drawn) {
        EXPECT_EQ(Argb(p), Argb(Pixel{})) << "pixel " << x << "," << y;
      }
    }
  }
  EXPECT_TRUE(output.PaddingIntact());
}

struct Placement {
  const char* name;
  FrameGeometry geometry;
  Bubble bubble;
};

template <class Pixel>
void ExpectCoverage() {
  // With radius 30 even the farthest corner, 25 away from the centre, lies inside the disc, so
  // that case must fill the whole output.
  const Placement cases[] = {
      {"inside", FullResolution(), {6.2, 20, 15}},
      {"fractional centre", FullResolution(), {4.9, 17.3, 12.6}},
      {"over the left and top edges", FullResolution(), {7.5, 2.4, 1.3}},
      {"over the right and bottom edges", FullResolution(), {8.1, 37.6, 28.2}},
      {"larger than the output", FullResolution(), {30, 20, 15}},
      {"metal", FullResolution(), {6.2, 20, 15, false}},
      {"half resolution", Geometry(2, 2), {11.3, 40, 30}},
      {"wide pixels", Geometry(2, 1), {9.4, 41, 14}},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectCoversTheDisc<Pixel>(c.geometry, c.bubble);
  }
}

TEST(DrawBubble, DrawsEveryPixelCentreInsideTheOuterRadiusAndNoOther) {
  ExpectCoverage<PF_Pixel>();
  ExpectCoverage<PF_Pixel16>();
  ExpectCoverage<PF_PixelFloat>();
}

TEST(DrawBubble, DrawsNothingAndTakesNoSuiteForATinyBubbleOrADiscOffTheOutput) {
  const Bubble cases[] = {
      {0.05, 20, 15}, {0.0999, 20, 15},  // below 0.1
      {5, -30, 15},   {5, 70, 15},       // wholly left, wholly right
      {5, 20, -30},   {5, 20, 60},       // wholly above, wholly below
  };
  for (const Bubble& b : cases) {
    SuiteHost host;
    const World input = ConstantWorld(40, 30, Opaque<PF_Pixel>());
    World output = ConstantWorld(40, 30, PF_Pixel{10, 20, 30, 40});
    const World untouched = ConstantWorld(40, 30, PF_Pixel{10, 20, 30, 40});
    Draw<PF_Pixel>(host, FullResolution(), b, input, output);
    EXPECT_TRUE(output.SamePixels(untouched)) << b.r << " at " << b.xc << "," << b.yc;
    // No acquisition means the draw gave up before looking for the sampler, not merely that it
    // painted nothing.
    EXPECT_EQ(host.acquired(PF_SAMPLING8_SUITE_NAME), 0);
  }
}

TEST(DrawBubble, AnEmptyInputLayerLeavesTheOutputAsItWas) {
  // The host's sampler refuses an empty source; the cleared sample composites to no change.
  for (const bool liquid : {true, false}) {
    SuiteHost host;
    const World input(minihost::Depth::k8, 0, 0);
    // The destination alpha must not be 0: over an empty destination even a clear source replaces
    // the colour, and the output would change.
    World output = ConstantWorld(40, 30, PF_Pixel{200, 20, 30, 40});
    const World untouched = ConstantWorld(40, 30, PF_Pixel{200, 20, 30, 40});
    Draw<PF_Pixel>(host, FullResolution(), Bubble{6, 20, 15, liquid}, input, output);
    EXPECT_TRUE(output.SamePixels(untouched)) << (liquid ? "liquid" : "metal");
  }
}

// A pixel on the bubble's row whose squared distance from the centre is d2, and the bubble.
struct PixelAtDistance {
  int32_t x;
  int32_t y;
  Bubble bubble;
};

// Moves the centre instead of the pixel, so any d2 can be had at a whole-numbered column. For d2 =
// 16 the centre is at x = 24, four units right of the pixel.
PixelAtDistance PlaceAtDistance2(double r, double d2) {
  return PixelAtDistance{20, 15, Bubble{r, 20 + std::sqrt(d2), 15}};
}

// The output starts cleared, so compositing passes the source through and the returned pixel shows
// the faded and shaded sample itself.
template <class Pixel>
Pixel DrawnPixel(const PixelAtDistance& at, const Pixel& colour, ShadingType shading = kShadingNone,
                 double m = 1) {
  SuiteHost host;
  const World input = ConstantWorld(40, 30, colour);
  World output(kDepthOf<Pixel>, 40, 30);
  Bubble b = at.bubble;
  b.shading = shading;
  b.m = m;
  Draw<Pixel>(host, FullResolution(), b, input, output);
  return output.at<Pixel>(at.x, at.y);
}

TEST(DrawBubble, RimBandFadesAlphaLinearlyInD2AndTruncatesAtIntegerDepths) {
  const double r = 5;
  const double e = 0.7071;
  const double R2 = (r + e) * (r + e);
  const double ri2 = (r - e) * (r - e);
  // Just past half way through the band: rounding instead of truncating would show.
  const PixelAtDistance rim = PlaceAtDistance2(r, R2 - 0.501 * (R2 - ri2));
  // The fade is (R2 - d2) / (R2 - ri2) = 0.501. That gives 127.755 of 255 and 16416.8 of 32768,
  // which rounding would turn into 128 and 16417.
  EXPECT_EQ(DrawnPixel(rim, Opaque<PF_Pixel>()).alpha, 127);
  EXPECT_EQ(DrawnPixel(rim, Opaque<PF_Pixel16>()).alpha, 16416);
  EXPECT_NEAR(DrawnPixel(rim, Opaque<PF_PixelFloat>()).alpha, 0.501f, 1e-6);

  // The band is about 14.14 wide in d2, so 0.01 inside it costs 0.07 percent: 254.8, truncated to
  // 254. Just inward of the band nothing is lost.
  const PixelAtDistance inside_band = PlaceAtDistance2(r, ri2 + 0.01);
  EXPECT_EQ(DrawnPixel(inside_band, Opaque<PF_Pixel>()).alpha, 254);
  const PixelAtDistance inside_rim = PlaceAtDistance2(r, ri2 - 0.01);
  EXPECT_EQ(DrawnPixel(inside_rim, Opaque<PF_Pixel>()).alpha, 255);

  // Radius 0.5 is less than the band's width, so the inner rim radius is negative and even the
  // centre is faded: by R2 / (R2 + 0.2071^2).
  const PixelAtDistance small_centre{20, 15, Bubble{0.5, 20, 15}};
  // The square of the inner radius has to keep its minus sign: 1.4571 / (1.4571 + 0.0429) =
  // 0.9714, and 255 times that is 247.7. A plain square would put the centre inside the band's
  // inner edge, with alpha 255.
  EXPECT_EQ(DrawnPixel(small_centre, Opaque<PF_Pixel>()).alpha, 247);
}

TEST(DrawBubble, ShadesWithQFromTheSquaredDistanceAndScalesAlphaByM) {
  const double r = 5;
  const double R2 = OuterRadius2(r, 1);
  const PixelAtDistance half = PlaceAtDistance2(r, 0.5 * R2);  // q = 0.5, inside the rim band
  const PixelAtDistance centre{20, 15, Bubble{r, 20, 15}};     // q = 0
  const PF_Pixel colour{255, 100, 0, 200};
  struct Case {
    const char* name;
    PixelAtDistance at;
    ShadingType shading;
    double m;
    PF_Pixel expected;
  };
  // At q = 0.5, lighten moves a channel half way to 255 (100 + 155 x 0.5 = 177.5, kept as 177) and
  // darken multiplies it by 1 - q. Fading inwards matches q squared, 255 x 0.25 = 63.75, and
  // fading outwards 1 - q. The fades leave colour alone, even at alpha 0.
  const Case cases[] = {
      {"none", half, kShadingNone, 1, {255, 100, 0, 200}},
      {"none with m = 0.5", half, kShadingNone, 0.5, {127, 100, 0, 200}},
      {"lighten", half, kShadingLighten, 1, {255, 177, 127, 227}},
      {"darken", half, kShadingDarken, 1, {255, 50, 0, 100}},
      {"fade inwards", half, kShadingFadeInwards, 1, {63, 100, 0, 200}},
      {"fade inwards at the centre is clear", centre, kShadingFadeInwards, 1, {0, 100, 0, 200}},
      {"fade outwards", half, kShadingFadeOutwards, 1, {127, 100, 0, 200}},
      {"fade outwards at the centre with m = 0.5",
       centre,
       kShadingFadeOutwards,
       0.5,
       {127, 100, 0, 200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Argb(DrawnPixel(c.at, colour, c.shading, c.m)), Argb(c.expected)) << c.name;
  }
}

TEST(DrawBubble, LaterBubblesCompositeOverEarlierOnes) {
  SuiteHost host;
  const World red = ConstantWorld(40, 30, PF_Pixel{255, 255, 0, 0});
  const World blue = ConstantWorld(40, 30, PF_Pixel{255, 0, 0, 255});
  World output(minihost::Depth::k8, 40, 30);
  Draw<PF_Pixel>(host, FullResolution(), Bubble{6, 20, 15}, red, output);
  Draw<PF_Pixel>(host, FullResolution(), Bubble{6, 20, 15, true, kShadingNone, 0.5}, blue, output);
  // 127 over 255: weights 127 x 255 against 255 x 128.
  EXPECT_EQ(Argb(output.at<PF_Pixel>(20, 15)), (std::array<uint8_t, 4>{255, 128, 0, 127}));
}

TEST(DrawBubble, RefusedSamplingSuiteRaises516AndEveryAcquiredSuiteIsReleased) {
  SuiteHost host;
  host.Refuse(PF_SAMPLINGFLOAT_SUITE_NAME);
  const World input8 = ConstantWorld(40, 30, Opaque<PF_Pixel>());
  const World input_float = ConstantWorld(40, 30, Opaque<PF_PixelFloat>());
  World output8(minihost::Depth::k8, 40, 30);
  World output_float(minihost::Depth::k32, 40, 30);
  const Bubble visible{5, 20, 15};
  const Bubble off_output{5, -40, 15};

  // The context lives inside the lambda, so it is destroyed as the exception unwinds, and the
  // release counts can be checked once the guard has returned an error code.
  const PF_Err result = GuardHostCall([&] {
    RenderContext context = host.Context(output8.pf());
    BubbleCanvas canvas8{context.suites, context.in_data.effect_ref, input8.pf(), output8.pf()};
    BubbleCanvas canvas_float{context.suites, context.in_data.effect_ref, input_float.pf(),
                              output_float.pf()};
    const auto draw8 = [&](const Bubble& b) {
      DrawBubble<PF_Pixel>(canvas8, FullResolution(), b.look(), b.copy());
    };
    const auto draw_float = [&](const Bubble& b) {
      DrawBubble<PF_PixelFloat>(canvas_float, FullResolution(), b.look(), b.copy());
    };
    draw8(visible);
    // Repeated on the same context to show that the second draw reuses the suite already acquired.
    draw8(visible);
    draw_float(off_output);  // never reaches the sampling suite, so the refusal is not seen
    EXPECT_EQ(host.acquired(PF_SAMPLING8_SUITE_NAME), 1) << "one look-up per call";
    draw_float(visible);
    ADD_FAILURE() << "a refused suite must end the call";
    return PF_Err_NONE;
  });

  EXPECT_EQ(result, PF_Err_BAD_CALLBACK_PARAM);
  // A refused request does not count as an acquisition, so there is nothing to release for it.
  EXPECT_EQ(host.acquired(PF_SAMPLINGFLOAT_SUITE_NAME), 0);
  EXPECT_EQ(host.released(PF_SAMPLING8_SUITE_NAME), 1);
  EXPECT_TRUE(host.AllReleased());
}

}  // namespace
}  // namespace spumora
