// A front end's RGBA rows shown to the effect as its layer where they lie (ShowingWorld) against
// the same rows copied into a world of the effect's own layout (CopyIntoWorld): every sample the
// host's suites give and every frame the effect draws must be the same bytes. Images that cannot
// be shown (16 bits, premultiplied colour) are copied by the front ends, and refused here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bridge/effect_driver.h"
#include "bridge/linked_effect.h"
#include "bridge/pixel_rows.h"
#include "minihost/sampling/sampling.h"
#include "tests/support/controls.h"

namespace {

using namespace spumora::bridge;

int effect_state = 0;
// The suites are called here from outside any effect, so the reference is just the address of a
// variable that lives as long as the program, which keeps it from being null.
PF_ProgPtr const kEffectRef = &effect_state;

struct Case {
  SampleType sample;
  int32_t width;
  int32_t height;
  int32_t padding;  // bytes past each row's pixels
  bool bottom_up;
  bool premultiplied;
  bool shown;  // WorldCanShow's answer
};

// The refused cases at the end repeat the sizes of cases that are shown, so the sample type or
// premultiplied colour is what rules them out. A stride need not be a multiple of the pixel size:
// 41 RGBA bytes pixels and 3 bytes of padding make 167. The overlap test below takes entry 1 by
// its index, so new cases belong after it.
const Case kCases[] = {
    {SampleType::kU8, 1, 1, 0, false, false, true},
    {SampleType::kU8, 7, 5, 0, false, false, true},
    {SampleType::kU8, 7, 5, 0, true, false, true},
    {SampleType::kU8, 37, 23, 12, true, false, true},
    {SampleType::kU8, 41, 30, 3, false, false, true},
    {SampleType::kF32, 1, 1, 0, true, false, true},
    {SampleType::kF32, 9, 4, 0, false, false, true},
    {SampleType::kF32, 37, 23, 20, true, false, true},
    {SampleType::kF32, 41, 30, 4, false, false, true},
    {SampleType::kU8, 37, 23, 12, true, true, false},
    {SampleType::kF32, 9, 4, 0, false, true, false},
    {SampleType::kU16, 37, 23, 6, true, false, false},
    {SampleType::kF16, 9, 4, 0, false, false, false},
};

std::string Name(const Case& c) {
  return "sample " + std::to_string(int(c.sample)) + ", " + std::to_string(c.width) + " x " +
         std::to_string(c.height) + " padded " + std::to_string(c.padding) +
         (c.bottom_up ? ", bottom-up" : ", top-down") +
         (c.premultiplied ? ", premultiplied" : ", straight");
}

// A linear congruential generator, modulo 2^32 through unsigned wrap-around. The low 8 bits are
// dropped because they repeat soonest, which leaves values below 2^24. As 16.16 fixed point that
// spans 256 pixels, so a larger range taken by remainder would never be filled.
uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// An image of the case's layout holding noise (floats beyond 1 and, in a few pixels, infinite
// or not a number, which the area tables count apart), with its view.
struct Image {
  std::vector<uint8_t> bytes;
  PixelView view;

  // The view points into this object's own `bytes`, so a copy of an Image would still view the
  // original. Padding keeps the value 0xEE while the pixels get noise.
  explicit Image(const Case& c, uint32_t seed) {
    view.width = c.width;
    view.height = c.height;
    view.sample = c.sample;
    view.premultiplied = c.premultiplied;
    const size_t row_length = size_t(c.width) * BytesPerPixel(view);
    const size_t stride = row_length + size_t(c.padding);
    bytes.assign(stride * size_t(c.height), 0xEE);
    uint32_t state = seed;
    for (int32_t y = 0; y < c.height; ++y) {
      uint8_t* row = bytes.data() + size_t(y) * stride;
      for (size_t i = 0; i < row_length; i += BytesPerSample(c.sample)) {
        const uint32_t r = Next(state);
        if (c.sample == SampleType::kF32) {
          // Gives 0 to 1.4995. A draw divisible by both 97 and 89 ends as not a number, since the
          // later line wins.
          float v = float(r % 3000) / 2000.0f;
          if (r % 97 == 0) v = std::numeric_limits<float>::infinity();
          if (r % 89 == 0) v = std::numeric_limits<float>::quiet_NaN();
          std::memcpy(row + i, &v, sizeof v);
        } else {
          std::memcpy(row + i, &r, BytesPerSample(c.sample));
        }
      }
    }
    // For 37 x 23 bytes pixels with 12 bytes of padding the stride is 160, so a bottom-up view
    // starts at byte 22 * 160 = 3520 and steps back from there.
    const ptrdiff_t top = c.bottom_up ? ptrdiff_t(stride) * (c.height - 1) : 0;
    view.top_row = bytes.data() + top;
    view.row_bytes = c.bottom_up ? -ptrdiff_t(stride) : ptrdiff_t(stride);
  }
};

minihost::World Copied(const PixelView& view) {
  minihost::World world(DepthOf(view.sample), view.width, view.height);
  CopyIntoWorld(view, world);
  return world;
}

// Pixel must be the type the suite writes, as both results are compared over its size. A failed
// ASSERT leaves only this function, and the calling test goes on.
template <class Pixel, class Suite>
void ExpectSameSamples(const Suite& suite, const minihost::World& shown,
                       const minihost::World& copied, const std::string& name) {
  uint32_t state = 5;
  const auto position = [&](int32_t size) {
    // From 3 pixels before the first to just under 3 past the size: for a width of 7, from -3 up
    // to 10. Positions off every edge are thus sampled too.
    return PF_Fixed(int32_t(Next(state) % uint32_t((size + 6) << 16)) - (3 << 16));
  };
  for (int i = 0; i < 1500; ++i) {
    const PF_Fixed x = position(shown.width());
    const PF_Fixed y = position(shown.height());
    // Radii from none through a few pixels (the whole-row sums) to beyond the world (the table).
    const int32_t reach = i % 3 == 0 ? 3 : i % 3 == 1 ? 12 : 2 * (shown.width() + shown.height());
    const auto x_radius = PF_Fixed(Next(state) % uint32_t(reach << 16));
    const auto y_radius = PF_Fixed(Next(state) % uint32_t(reach << 16));
    // Both kinds of sampling use the same position and radii, and the results are compared as
    // bytes because a NaN never equals itself as a float.
    for (const bool area : {false, true}) {
      Pixel from_shown{}, from_copied{};
      const auto sample = [&](const minihost::World& world, Pixel& out) {
        PF_SampPB params{};
        params.src = &world.pf();
        params.x_radius = x_radius;
        params.y_radius = y_radius;
        return area ? suite.area_sample(kEffectRef, x, y, &params, &out)
                    : suite.subpixel_sample(kEffectRef, x, y, &params, &out);
      };
      ASSERT_EQ(sample(shown, from_shown), PF_Err_NONE);
      ASSERT_EQ(sample(copied, from_copied), PF_Err_NONE);
      ASSERT_EQ(std::memcmp(&from_shown, &from_copied, sizeof(Pixel)), 0)
          << name << (area ? ": area" : ": bilinear") << " at " << x << ", " << y << " radii "
          << x_radius << ", " << y_radius;
    }
  }
}

// Joins the rows without their padding, so worlds with different strides can be compared.
std::vector<uint8_t> Pixels(const minihost::World& world) {
  std::vector<uint8_t> bytes;
  const size_t length = size_t(world.width()) * minihost::BytesPerPixel(world.depth());
  for (int32_t y = 0; y < world.height(); ++y) {
    const auto* row = world.row<uint8_t>(y);
    bytes.insert(bytes.end(), row, row + length);
  }
  return bytes;
}

// Frames 0 to 2 of busy liquid and metal bubbles, through the smart pair and the plain command,
// with our hosts' run sampling suite offered and withheld.
std::vector<std::vector<uint8_t>> Frames(const minihost::World& layer) {
  using namespace spumora_test::controls;
  std::vector<std::vector<uint8_t>> frames;
  minihost::Host host(LinkedEffect());
  for (const int32_t reflection : {kLiquid, kMetal}) {
    // Form 0 is the smart pair with the run sampling suite, 1 the plain command with it, and 2 the
    // smart pair without it. Two reflections, three forms and three frames give 18 frames, in the
    // same order on each call, so two results can be compared entry by entry.
    for (const int form : {0, 1, 2}) {
      const bool legacy = form == 1;
      EffectDriver driver(host);
      // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
      // returns void.
      EXPECT_TRUE(driver.SetUp().ok());
      driver.SetParam(kAmount, minihost::ParamValue::Constant(80));
      driver.SetParam(kReflection, minihost::ParamValue::Constant(reflection));
      minihost::RenderOutput out;
      for (int32_t frame = 0; frame < 3; ++frame) {
        minihost::RenderSettings settings;
        settings.current_time = frame;
        settings.depth = layer.depth();
        settings.legacy = legacy;
        settings.offer_run_sampling_suite = form != 2;
        EXPECT_TRUE(driver.Render(frame, layer, settings, out).ok());
        // Copied out at once, as the next frame renders into the same `out`.
        frames.push_back(Pixels(out.world));
      }
    }
  }
  return frames;
}

TEST(BridgeShownWorld, SamplesAndFramesAreTheCopiedWorldsBytes) {
  uint32_t seed = 1;
  for (const Case& c : kCases) {
    const std::string name = Name(c);
    // Has to outlive `shown`, which reads these rows where they lie.
    const Image image(c, seed++);
    ASSERT_EQ(WorldCanShow(image.view), c.shown) << name;
    if (!c.shown) {
      EXPECT_THROW(ShowingWorld(image.view), std::invalid_argument) << name;
      continue;
    }
    const minihost::World shown = ShowingWorld(image.view);
    const minihost::World copied = Copied(image.view);
    EXPECT_TRUE(shown.read_only()) << name;
    // The 16-bit cases have already been skipped, so anything but kU8 is float here.
    if (c.sample == SampleType::kU8) {
      ExpectSameSamples<PF_Pixel>(minihost::Sampling8Suite(), shown, copied, name);
    } else {
      ExpectSameSamples<PF_PixelFloat>(minihost::SamplingFloatSuite(), shown, copied, name);
    }
    const std::vector<std::vector<uint8_t>> frames = Frames(shown);
    EXPECT_TRUE(frames == Frames(copied)) << name;
    // Two blank frames would also be equal, so the 37 and 41 pixel wide images must show at least
    // one nonzero byte in every frame.
    if (c.width > 30) {
      for (const std::vector<uint8_t>& frame : frames) {
        const bool drawn = std::any_of(frame.begin(), frame.end(), [](uint8_t b) { return b; });
        EXPECT_TRUE(drawn) << name << ": a frame without bubbles shows nothing";
      }
    }
  }
}

// Only the strides change and no row is read. The 7 pixel rows take 28 bytes, so a stride of 24
// makes them overlap. The limit holds for the size of the stride in either direction: -2147483648
// would fit 32 bits but is refused as well.
TEST(BridgeShownWorld, RowsThatOverlapOrLieTooFarApartAreCopied) {
  Image image(kCases[1], 1);
  PixelView view = image.view;
  view.row_bytes = 4 * view.width - 4;
  EXPECT_FALSE(WorldCanShow(view));
  view.row_bytes = ptrdiff_t{INT32_MAX} + 1;
  EXPECT_FALSE(WorldCanShow(view));
  view.row_bytes = -(ptrdiff_t{INT32_MAX} + 1);
  EXPECT_FALSE(WorldCanShow(view));
  view.row_bytes = 0;
  view.height = 1;  // one row needs no stride
  EXPECT_TRUE(WorldCanShow(view));
}

}  // namespace
