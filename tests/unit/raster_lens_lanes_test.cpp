// The lens geometry in vector lanes against the plain scalar code, to the bit: every disc pixel's
// column, d2, sample position and metal box, for liquid and metal bubbles inside, across and
// outside the layer (where the folds apply, over several periods and mirrored), at full and
// reduced resolution, with non-square pixels, offset worlds and layers too small to fold.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "minihost/sampling/sampling.h"
#include "minihost/world.h"
#include "raster/bubble_setup.h"
#include "raster/lens_run.h"
#include "raster_test_host.h"

namespace spumora {
namespace {

using raster_test::Geometry;

struct LocatedPixel {
  int32_t px;
  double d2;
  PF_Fixed x;
  PF_Fixed y;
  MetalRadii radii;
};

bool Same(const LocatedPixel& a, const LocatedPixel& b) {
  return a.px == b.px && std::memcmp(&a.d2, &b.d2, sizeof a.d2) == 0 && a.x == b.x && a.y == b.y &&
         a.radii.x_radius == b.radii.x_radius && a.radii.y_radius == b.radii.y_radius &&
         a.radii.area == b.radii.area;
}

// Every disc pixel of the bubble located by `locate`, row by row, run by run.
template <class Locate>
std::vector<LocatedPixel> LocateDisc(const FrameGeometry& geometry, const BubbleCopy& copy,
                                     bool liquid, const PF_EffectWorld& input,
                                     const PF_EffectWorld& output, Locate locate) {
  std::vector<LocatedPixel> located;
  const auto setup = SetUpBubble(geometry, copy, liquid, input, output);
  if (!setup) return located;
  const BubbleSetup& s = *setup;
  LensSampler<PF_Pixel> sampler(minihost::Sampling8Suite(), nullptr, nullptr, geometry, s, liquid,
                                input);
  LensRun<PF_Pixel> run;
  for (int32_t py = s.box.y_lo; py <= s.box.y_hi; ++py) {
    const double dy = (s.pyc - py) * geometry.ly;
    const LensRow row{geometry, s, copy, dy, dy * dy};
    for (int32_t px = s.box.x_lo; px <= s.box.x_hi;) {
      px = locate(run, sampler, row, px, s.box.x_hi);
      for (size_t i = 0; i < size_t(run.count); ++i) {
        located.push_back(LocatedPixel{run.px[i], run.d2[i], run.x[i], run.y[i], run.radii[i]});
      }
    }
  }
  return located;
}

struct LayerCase {
  const char* name;
  int32_t width, height;
  int32_t origin_x, origin_y;
  double lx, ly;
};

TEST(LensLanes, LocateEveryDiscPixelAsTheScalarCodeDoes) {
  ASSERT_TRUE(lens_lanes::kAvailable) << "this build has no SSE2 lanes to compare";
  const LayerCase layers[] = {
      {"full", 320, 200, 0, 0, 1, 1},
      {"half", 160, 100, 0, 0, 2, 2},
      {"non-square", 320, 200, 0, 0, 1.0 / 0.9, 1},
      {"offset", 320, 200, -37, 21, 1, 1},
      {"narrow", 3, 180, 0, 0, 1, 1},
      {"one pixel", 1, 1, 0, 0, 1, 1},
  };
  // Radius, centre: inside, on the edges and corners, beyond them by several widths.
  const double bubbles[][3] = {{0.4, 10.2, 10.7},    {3.3, 0.1, 0.2},      {12.6, 159.3, 99.1},
                               {40.7, 310.2, 5.5},   {61.9, -20.4, 150.3}, {90.2, 160.4, 210.8},
                               {130.1, 80.3, 60.9},  {33.3, -400.2, 90.1}, {47.5, 700.6, -310.2},
                               {250.5, 160.1, 100.2}};
  uint64_t compared = 0;
  for (const LayerCase& layer : layers) {
    minihost::World input(minihost::Depth::k8, layer.width, layer.height, layer.origin_x,
                          layer.origin_y);
    minihost::World output(minihost::Depth::k8, 320, 200);
    const FrameGeometry geometry = Geometry(layer.lx, layer.ly);
    for (const auto& b : bubbles) {
      for (const bool liquid : {true, false}) {
        const BubbleCopy copy{b[0], b[1], b[2], 1.0};
        const std::string where = std::string(layer.name) + (liquid ? " liquid" : " metal") +
                                  " r " + std::to_string(b[0]) + " at " + std::to_string(b[1]) +
                                  "," + std::to_string(b[2]);
        const auto plain =
            LocateDisc(geometry, copy, liquid, input.pf(), output.pf(), LocateRunScalar<PF_Pixel>);
        const auto lanes =
            LocateDisc(geometry, copy, liquid, input.pf(), output.pf(), LocateRunLanes<PF_Pixel>);
        ASSERT_EQ(plain.size(), lanes.size()) << where;
        for (size_t i = 0; i < plain.size(); ++i) {
          ASSERT_TRUE(Same(plain[i], lanes[i]))
              << where << ": pixel " << i << " column " << plain[i].px << " / " << lanes[i].px;
        }
        compared += plain.size();
      }
    }
  }
  EXPECT_GT(compared, 100000u);
}

// The row's disc pixels as the scalar code finds them, one column at a time, for rows whose
// geometry the layers above never give: non-finite, zero and negative pixel sizes, centres and
// radii, rows whose disc is one column or lies beyond the row's ends, runs that fill up.
TEST(LensLanes, CollectEveryRowsDiscPixelsAsTheScalarTestDoes) {
  ASSERT_TRUE(lens_lanes::kAvailable) << "this build has no SSE2 lanes to compare";
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double centres[] = {40.3, 40.0, -7.5, 500.2, kNaN, kInf, -kInf};
  const double sizes[] = {1.0, 0.37, -1.0, 0.0, 1e-300, 1e300, kInf, kNaN};
  const double radii2[] = {0.0, 0.2, 1.0, 25.0, 900.0, 1e7, kInf, kNaN};
  const double dy2s[] = {0.0, 0.5, 24.9, kInf, kNaN};
  const int32_t ends[][2] = {{0, 100}, {3, 3}, {10, 11}, {38, 42}, {-20, 0}};
  for (const double pxc : centres) {
    for (const double lx : sizes) {
      for (const double R2 : radii2) {
        for (const double dy2 : dy2s) {
          for (const auto& end : ends) {
            FrameGeometry geometry{};
            geometry.lx = lx;
            BubbleSetup setup{};
            setup.pxc = pxc;
            setup.R2 = R2;
            const BubbleCopy copy{};
            const LensRow row{geometry, setup, copy, 0.0, dy2};
            std::vector<int32_t> plain;
            for (int32_t px = end[0]; px <= end[1]; ++px) {
              const double dx = (pxc - px) * lx;
              if (!(dx * dx + dy2 >= R2)) plain.push_back(px);
            }
            std::vector<int32_t> lanes;
            LensRun<PF_Pixel> run;
            for (int32_t px = end[0]; px <= end[1];) {
              const int32_t next = lens_run_detail::CollectDiscPixels(run, row, px, end[1]);
              ASSERT_GT(next, px);
              for (size_t i = 0; i < size_t(run.count); ++i) {
                lanes.push_back(run.px[i]);
                const double dx = (pxc - run.px[i]) * lx;
                const double d2 = dx * dx + dy2;
                ASSERT_EQ(std::memcmp(&run.dx[i], &dx, sizeof dx), 0);
                ASSERT_EQ(std::memcmp(&run.d2[i], &d2, sizeof d2), 0);
              }
              px = next;
            }
            ASSERT_EQ(lanes, plain) << "centre " << pxc << " size " << lx << " R2 " << R2 << " dy2 "
                                    << dy2 << " columns " << end[0] << "-" << end[1];
          }
        }
      }
    }
  }
}

// The 16.16 conversion and the first-period test alone, at the values the layers above never
// reach: both ends of 16.16 and just inside and beyond them, infinities, NaN, signed zeros and
// the edges of the period.
TEST(LensLanes, FixedPositionsAndFirstPeriodsAtTheExtremes) {
  ASSERT_TRUE(lens_lanes::kAvailable) << "this build has no SSE2 lanes to compare";
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {0.0,      -0.0,         0.4,          -0.4,          1.0,
                           32767.99, 32767.999999, 32768.0,      32768.5,       1e9,
                           -32768.0, -32768.00001, -32769.0,     -1e12,         kInf,
                           -kInf,    kNaN,         2147483646.5, -2147483648.5, 1e-300,
                           -1e-300,  2147483647.0, 2147483648.0, 99.99999};
  for (const double scale : {1.0, 65536.0, 65536.0 / 3.0, 131072.5}) {
    for (const double v : values) {
      for (const double other : {0.0, v, 12.5, kNaN}) {
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes),
                        lens_lanes::ToFixedLanes(_mm_set_pd(other, v), _mm_set1_pd(scale)));
        EXPECT_EQ(lanes[0], ToFixedPosition(v, scale)) << v << " x " << scale;
        EXPECT_EQ(lanes[1], ToFixedPosition(other, scale)) << other << " x " << scale;
      }
    }
  }
  const double period = 320.0;
  const double positions[] = {0.0, -0.0, -1e-300, 319.99999, 320.0, 160.0, -kInf, kInf, kNaN};
  for (const double x0 : positions) {
    for (const double x1 : positions) {
      for (const double y : {0.0, 200.0, 100.0, kNaN}) {
        const auto kept = [](double v, double P) {
          const double folded = MirrorFold(v, P);
          return std::memcmp(&folded, &v, sizeof v) == 0;
        };
        const bool inside = x0 >= 0 && x0 < period && x1 >= 0 && x1 < period && y >= 0 && y < 200;
        const bool both = lens_lanes::BothInFirstPeriod(_mm_set_pd(x1, x0), _mm_set1_pd(period),
                                                        _mm_set1_pd(y), _mm_set1_pd(200.0));
        EXPECT_EQ(both, inside) << x0 << " " << x1 << " " << y;
        if (both) {
          EXPECT_TRUE(kept(x0, period) && kept(x1, period) && kept(y, 200.0));
        }
      }
    }
  }
}

}  // namespace
}  // namespace spumora
