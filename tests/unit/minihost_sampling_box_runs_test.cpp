// The run sampling suite's runs of boxes at 8 and 16 bits against one area_sample call a box,
// the form they stand in for: the same bits for every box, and the same refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "minihost_sampling_test_support.h"

namespace {

using namespace sampling_test;
using minihost::World;

constexpr PF_Fixed kPixel = 65536;

template <class Pixel>
auto AreaRunEntry() {
  const SpumoraRunSamplingSuite1& suite = minihost::RunSamplingSuite();
  if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
    return suite.area_run8;
  } else {
    return suite.area_run16;
  }
}

struct Boxes {
  std::vector<PF_Fixed> x, y;
  std::vector<SpumoraBoxRadii> radii;

  void Add(PF_Fixed at_x, PF_Fixed at_y, PF_Fixed x_radius, PF_Fixed y_radius) {
    x.push_back(at_x);
    y.push_back(at_y);
    radii.push_back(
        SpumoraBoxRadii{x_radius, y_radius, PF_Fixed((int64_t{x_radius} * y_radius >> 16) * 4)});
  }
};

uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

// Boxes of every kind a world of width x height can be asked for: one pixel (radius half a
// pixel, zero and negative), metal's few pixels across, wider than every whole-row form, larger
// than the world, huge, at and beyond every edge and corner, at the ends of the 16.16 range, and
// random ones around and beyond the world.
Boxes BoxesFor(int32_t width, int32_t height) {
  Boxes boxes;
  const PF_Fixed w = width * kPixel;
  const PF_Fixed h = height * kPixel;
  const PF_Fixed positions_x[] = {INT32_MIN, -5 * kPixel,    -1,       0,
                                  32768,     kPixel + 12345, w / 2,    w - 1,
                                  w,         w + 3 * kPixel, INT32_MAX};
  const PF_Fixed positions_y[] = {INT32_MIN, -3 * kPixel,    0,        40000, h / 2 + 777, h - 1,
                                  h,         h + 2 * kPixel, INT32_MAX};
  const PF_Fixed radii[] = {-kPixel,
                            0,
                            1,
                            32768,
                            32769,
                            kPixel,
                            2 * kPixel + 9,
                            3 * kPixel / 2,
                            9 * kPixel,
                            17 * kPixel + 1,
                            140 * kPixel,
                            1 << 30,
                            INT32_MAX};
  for (const PF_Fixed px : positions_x) {
    for (const PF_Fixed py : positions_y) {
      for (const PF_Fixed r : radii) boxes.Add(px, py, r, r / 3 + 32768);
    }
  }
  uint32_t state = uint32_t(width * 131 + height);
  for (int i = 0; i < 3000; ++i) {
    const PF_Fixed px = PF_Fixed(Next(state) % uint32_t((width + 8) * kPixel)) - 4 * kPixel;
    const PF_Fixed py = PF_Fixed(Next(state) % uint32_t((height + 8) * kPixel)) - 4 * kPixel;
    const PF_Fixed rx = PF_Fixed(Next(state) % uint32_t(i % 16 == 0 ? 40 * kPixel : 5 * kPixel));
    const PF_Fixed ry = PF_Fixed(Next(state) % uint32_t(i % 16 == 1 ? 40 * kPixel : 5 * kPixel));
    boxes.Add(px, py, rx, ry);
  }
  return boxes;
}

// Runs of every length around the stretch the host forms spans for (64 boxes) give each box the
// bits of its own call and count as that many calls.
template <class Pixel>
void ExpectRunsEqualBoxByBox(const PF_EffectWorld& world, const char* what) {
  const Boxes boxes = BoxesFor(world.width, world.height);
  const auto total = static_cast<int32_t>(boxes.x.size());
  for (const int32_t length : {1, 63, 64, 65, total}) {
    for (int32_t start = 0; start + length <= total; start += length) {
      std::vector<Pixel> runs(size_t(length), Pixel{9, 9, 9, 9});
      const uint64_t before = minihost::SampleCallsOnThisThread();
      ASSERT_EQ(AreaRunEntry<Pixel>()(kEffectRef, &world, &boxes.x[size_t(start)],
                                      &boxes.y[size_t(start)], &boxes.radii[size_t(start)], length,
                                      runs.data()),
                PF_Err_NONE)
          << what;
      ASSERT_EQ(minihost::SampleCallsOnThisThread() - before, uint64_t(length)) << what;
      for (int32_t k = 0; k < length; ++k) {
        const auto i = size_t(start + k);
        Pixel one{};
        ASSERT_EQ(Area(world, boxes.x[i], boxes.y[i], boxes.radii[i].x_radius,
                       boxes.radii[i].y_radius, one),
                  PF_Err_NONE);
        ASSERT_EQ(std::memcmp(&runs[size_t(k)], &one, sizeof one), 0)
            << what << ": box " << boxes.radii[i].x_radius << "x" << boxes.radii[i].y_radius
            << " at (" << boxes.x[i] << ", " << boxes.y[i] << ") in a run of " << length;
      }
    }
  }
}

template <class Pixel>
void ExpectRunsEqualBoxByBoxInEveryWorld() {
  const auto top = std::numeric_limits<decltype(Pixel::alpha)>::max();
  const World noise = NoiseWorld<Pixel>(37, 23, 11);
  const World brightest = PaintedWorld<Pixel>(37, 23, [top](int32_t, int32_t) {
    return Pixel{top, top, top, top};
  });
  const World one_pixel = NoiseWorld<Pixel>(1, 1, 3);
  const World one_row = NoiseWorld<Pixel>(19, 1, 4);
  const World one_column = NoiseWorld<Pixel>(1, 17, 5);
  const PackedWorld<Pixel> packed = PackedNoise<Pixel>(13, 9, 5, false);
  const PackedWorld<Pixel> packed_brightest = PackedNoise<Pixel>(6, 300, 5, true);
  ExpectRunsEqualBoxByBox<Pixel>(noise.pf(), "noise");
  ExpectRunsEqualBoxByBox<Pixel>(brightest.pf(), "brightest");
  ExpectRunsEqualBoxByBox<Pixel>(one_pixel.pf(), "one pixel");
  ExpectRunsEqualBoxByBox<Pixel>(one_row.pf(), "one row");
  ExpectRunsEqualBoxByBox<Pixel>(one_column.pf(), "one column");
  ExpectRunsEqualBoxByBox<Pixel>(packed.world, "packed rows");
  ExpectRunsEqualBoxByBox<Pixel>(packed_brightest.world, "packed rows, brightest");
  if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
    // A front end's RGBA rows, bottom-up, shown where they lie.
    const PackedWorld<Pixel> rgba = PackedNoise<Pixel>(21, 14, 5, false);
    const ptrdiff_t row_bytes = 21 * ptrdiff_t{sizeof(Pixel)};
    const World bottom_up =
        World::ShowingRgba(minihost::Depth::k8, 21, 14, &rgba.pixels[size_t(13 * 21)], -row_bytes);
    ExpectRunsEqualBoxByBox<Pixel>(bottom_up.pf(), "RGBA rows, bottom-up");
  }
}

TEST(RunSamplingSuite, GivesEachBoxTheBitsOfOneAreaSampleAtEightAndSixteenBits) {
  ExpectRunsEqualBoxByBoxInEveryWorld<PF_Pixel>();
  ExpectRunsEqualBoxByBoxInEveryWorld<PF_Pixel16>();
}

// A refused run of boxes reports the fault and writes nothing.
template <class Pixel>
void ExpectAreaRunRefusals() {
  const World good = MakeWorld<Pixel>(4, 4);
  const World empty = MakeWorld<Pixel>(0, 3);
  const World other_depth(
      Depth<Pixel>::kDepth == minihost::Depth::k8 ? minihost::Depth::k16 : minihost::Depth::k8, 4,
      4);
  const PF_Fixed xs[2] = {65536, 0};
  const PF_Fixed ys[2] = {0, 65536};
  const SpumoraBoxRadii radii[2] = {{65536, 65536, 4 * 65536}, {32768, 32768, 65536}};
  struct Case {
    const char* name;
    PF_ProgPtr effect_ref;
    const PF_EffectWorld* src;
    const PF_Fixed* x;
    const PF_Fixed* y;
    const SpumoraBoxRadii* radii;
    int32_t count;
    bool null_pixels;
  };
  const Case cases[] = {
      {"no effect reference", nullptr, &good.pf(), xs, ys, radii, 2, false},
      {"no source", kEffectRef, nullptr, xs, ys, radii, 2, false},
      {"no x", kEffectRef, &good.pf(), nullptr, ys, radii, 2, false},
      {"no y", kEffectRef, &good.pf(), xs, nullptr, radii, 2, false},
      {"no radii", kEffectRef, &good.pf(), xs, ys, nullptr, 2, false},
      {"no destination", kEffectRef, &good.pf(), xs, ys, radii, 2, true},
      {"negative count", kEffectRef, &good.pf(), xs, ys, radii, -1, false},
      {"empty source", kEffectRef, &empty.pf(), xs, ys, radii, 2, false},
      {"source of another depth", kEffectRef, &other_depth.pf(), xs, ys, radii, 2, false},
  };
  for (const Case& c : cases) {
    Pixel out[2] = {{7, 7, 7, 7}, {7, 7, 7, 7}};
    EXPECT_EQ(AreaRunEntry<Pixel>()(c.effect_ref, c.src, c.x, c.y, c.radii, c.count,
                                    c.null_pixels ? nullptr : out),
              PF_Err_BAD_CALLBACK_PARAM)
        << c.name;
    for (const Pixel& pixel : out) {
      EXPECT_EQ(pixel.alpha, 7) << c.name;
      EXPECT_EQ(pixel.blue, 7) << c.name;
    }
  }
}

TEST(RunSamplingSuite, RefusesRunsOfBoxesMissingArgumentsOrOfABadSource) {
  ExpectAreaRunRefusals<PF_Pixel>();
  ExpectAreaRunRefusals<PF_Pixel16>();
}

}  // namespace
