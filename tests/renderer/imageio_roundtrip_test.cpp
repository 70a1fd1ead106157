// A world written to each format and read back at its depth: exact where the file holds the
// depth's precision, quantised or clamped as documented where it does not, and EXR's
// premultiplication undone on the way in.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "imageio/image_io.h"
#include "imageio/image_world.h"
#include "tests/renderer/temp_folder.h"
#include "tests/renderer/world_probe.h"

namespace imageio {
namespace {

using minihost::Depth;
using spumora_test::Channel;
using spumora_test::ChannelAt;

// Fills a world with a pattern, writes it to a file in a temporary folder, reads it back at the
// same depth and compares the two pixel by pixel. A table pairs formats and depths with an
// expectation, which picks both the value to look for and the tolerance around it. The comparison
// is against the world as stored, not against the ramp's formulas, so rounding while the ramp is
// filled plays no part. A second test leaves the pixels alone and checks which sample type a file
// comes back with.
constexpr int32_t kWidth = 67;
constexpr int32_t kHeight = 41;

// Colours and alphas across the whole range, alpha 0 and full included; float worlds also get
// values above 1.0, which the host allows.
minihost::World MakeRamp(Depth depth) {
  minihost::World world(depth, kWidth, kHeight);
  const double full = spumora_test::FullOf(depth);
  // Red alone is stretched: in a 32-bit world it climbs to 1.25 at x = 66, which gives the PNG
  // trip something to clamp.
  const double headroom = depth == Depth::k32 ? 1.25 : 1.0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      // Two columns in seven are forced to the ends, and the rest vary with both axes: at x = 9, y
      // = 2 the alpha is (117 + 14) % 101 / 100 = 0.30.
      const double alpha = (x % 7 == 0)   ? 0.0
                           : (x % 7 == 1) ? 1.0
                                          : double((x * 13 + y * 7) % 101) / 100.0;
      spumora_test::SetChannel(world, x, y, spumora_test::kAlpha, alpha * full);
      spumora_test::SetChannel(world, x, y, spumora_test::kRed,
                               double(x) / (kWidth - 1) * full * headroom);
      spumora_test::SetChannel(world, x, y, spumora_test::kGreen, double(y) / (kHeight - 1) * full);
      spumora_test::SetChannel(world, x, y, spumora_test::kBlue,
                               double((x * y) % 97) / 96.0 * full);
    }
  }
  return world;
}

enum class Expect { kExact, kClampedTo16Bits, kWithinFloat, kWithinHalf };

struct RoundTrip {
  // Doubles as the file name, so its extension decides which format is written.
  std::string name;
  Depth depth;
  bool exr_half;
  Expect expect;
  bool exr_straight = false;
};

double Expected(Expect expect, double value) {
  if (expect != Expect::kClampedTo16Bits) return value;
  // A float 0.5 becomes round(32767.5) = 32768 and comes back as 32768 / 65535, about 0.500008;
  // 1.25 clamps to 1.0. The narrowing to float is needed because this case is compared with zero
  // tolerance.
  return double(float(std::round(std::clamp(value, 0.0, 1.0) * 65535.0) / 65535.0));
}

double Tolerance(Expect expect, double value) {
  switch (expect) {
    case Expect::kWithinFloat:
      return 4e-7 * std::max(1.0, std::abs(value));
    case Expect::kWithinHalf:
      return 2e-3 * std::max(1.0, std::abs(value));
    default:
      return 0.0;
  }
}

bool IsExr(const std::string& name) { return name.ends_with(".exr"); }

void CheckRoundTrip(const RoundTrip& trip, const minihost::World& original,
                    const minihost::World& back) {
  // The loops below index with the constants, so a world of another size has to stop the check
  // here.
  ASSERT_EQ(back.width(), original.width());
  ASSERT_EQ(back.height(), original.height());
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const double alpha = ChannelAt(original, x, y, spumora_test::kAlpha);
      // Premultiplied files cannot hold a colour where nothing covers it.
      const bool colour_lost = IsExr(trip.name) && !trip.exr_straight && alpha == 0.0;
      // Half precision cannot give back a colour divided by a tiny alpha.
      if (trip.expect == Expect::kWithinHalf && alpha < 0.25) continue;
      for (const Channel channel :
           {spumora_test::kAlpha, spumora_test::kRed, spumora_test::kGreen, spumora_test::kBlue}) {
        // Alpha itself is still compared where the colour is lost; the colours are then expected
        // to read 0 whatever the original held.
        const double value = colour_lost && channel != spumora_test::kAlpha
                                 ? 0.0
                                 : ChannelAt(original, x, y, channel);
        const double expected = Expected(trip.expect, value);
        const double got = ChannelAt(back, x, y, channel);
        if (std::abs(got - expected) > Tolerance(trip.expect, expected)) {
          ADD_FAILURE() << trip.name << " pixel (" << x << ", " << y << ") channel " << channel
                        << ": " << got << " instead of " << expected;
          // One mismatch ends the trip, sparing the log up to 67 x 41 x 4 = 10988 messages.
          return;
        }
      }
    }
  }
}

TEST(ImageRoundTripTest, EachFormatGivesBackWhatItCanHold) {
  const RoundTrip trips[] = {
      {"a.png", Depth::k8, false, Expect::kExact},
      {"a.png", Depth::k16, false, Expect::kExact},
      {"a.png", Depth::k32, false, Expect::kClampedTo16Bits},
      {"a.tif", Depth::k8, false, Expect::kExact},
      {"a.tiff", Depth::k16, false, Expect::kExact},
      {"a.tif", Depth::k32, false, Expect::kExact},
      {"a.exr", Depth::k8, false, Expect::kExact},
      {"a.exr", Depth::k16, false, Expect::kExact},
      {"a.exr", Depth::k32, false, Expect::kWithinFloat},
      {"a.exr", Depth::k32, true, Expect::kWithinHalf},
      // Straight colour, for reference frames: every float to the bit, alpha 0 included.
      {"a.exr", Depth::k32, false, Expect::kExact, true},
  };
  for (const RoundTrip& trip : trips) {
    SCOPED_TRACE(trip.name + " at depth " + std::to_string(int(trip.depth)) +
                 (trip.exr_half ? " half" : "") + (trip.exr_straight ? " straight" : ""));
    spumora_test::TempFolder folder;
    const std::filesystem::path path = folder / trip.name;
    const minihost::World original = MakeRamp(trip.depth);
    WriteOptions options;
    options.exr_half = trip.exr_half;
    options.exr_straight_colour = trip.exr_straight;
    WriteImage(path, WorldToImage(original, SampleTypeForOutput(*FormatOfPath(path), trip.depth)),
               options);
    const Image image = ReadImage(path);
    // A fatal assertion inside this call returns from the helper alone, so the remaining trips
    // still run.
    CheckRoundTrip(trip, original, ImageToWorld(image, trip.depth));
  }
}

TEST(ImageRoundTripTest, FilesKeepTheSamplePrecisionOfTheirDepth) {
  const struct {
    std::string name;
    Depth depth;
    SampleType read_back;
  } cases[] = {
      {"a.png", Depth::k8, SampleType::kU8},   {"a.png", Depth::k16, SampleType::kU16},
      {"a.png", Depth::k32, SampleType::kU16}, {"a.tif", Depth::k8, SampleType::kU8},
      {"a.tif", Depth::k16, SampleType::kU16}, {"a.tif", Depth::k32, SampleType::kF32},
      {"a.exr", Depth::k8, SampleType::kF32},
  };
  for (const auto& c : cases) {
    spumora_test::TempFolder folder;
    const std::filesystem::path path = folder / c.name;
    WriteImage(path, WorldToImage(minihost::World(c.depth, 2, 2),
                                  SampleTypeForOutput(*FormatOfPath(path), c.depth)));
    // PNG at 32 bits comes back as 16-bit samples, which is why the first test expects clamping
    // there; EXR gives floats even for an 8-bit world.
    EXPECT_EQ(ReadImage(path).sample(), c.read_back) << c.name << " at depth " << int(c.depth);
  }
}

}  // namespace
}  // namespace imageio
