// The bundle loaded from its path by our test host and driven through the whole action sequence:
// its frames equal spumora-render's byte for byte at each depth, whatever the order, the threads
// and the image layout, and a host that lacks what the bundle needs is refused cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "bridge/pixel_rows.h"
#include "card_pixels.h"
#include "imageio/image_io.h"
#include "ofx_test_host.h"

#include <unistd.h>

namespace {

using namespace ofxref;  // the interface as the test host spells it

using ofx_test::Pixels;
using ofx_test::Sample;

// The card's size on both sides: the tests pass it to CardPixels, and RendererArguments passes it
// as "--card 64x40". The sizes must agree, or the frames could not match byte for byte.
constexpr int kWidth = 64;
constexpr int kHeight = 40;

// A name no other file or folder of these tests has, in this process or another: ctest runs the
// tests as processes of their own at once, and std::rand gives each of them the same numbers.
std::string UniqueName() {
  // The process id keeps apart processes that run at once, and the counter keeps apart the calls
  // within one. It is atomic because count++ must hand out each number once even when threads call
  // together: process 4711 gets "4711-0", then "4711-1".
  static std::atomic<int> count{0};
  return std::to_string(::getpid()) + "-" + std::to_string(count++);
}

// Function-local statics make the first call load the bundle and the later calls reuse it. `error`
// is declared before `bundle` because the constructor is given it. The bundle is created with new
// and not deleted, so no destructor of it runs at exit. The check on `error` runs at each call, so
// a failed load is reported in each test that asks for the bundle and not just in the first.
ofx_test::Bundle& TheBundle() {
  static std::string error;
  static ofx_test::Bundle* const bundle = new ofx_test::Bundle(SPUMORA_OFX_BUNDLE, error);
  EXPECT_EQ(error, "");
  return *bundle;
}

// One control as both sides need it. InstanceFor hands it to the host's parameter, and
// RendererArguments spells the same values as a command line option.
struct Control {
  std::string param;                            // the bundle's parameter name
  // Pairs of frame and value; at least one is needed. With a single pair the frame is ignored: the
  // host gets a plain value and the renderer a bare number.
  std::vector<std::pair<double, double>> keys;  // one key: a constant
  // spumora-render counts choices from 1, so RendererArguments adds 1 to each value when this is
  // set, while the host gets the value unchanged. A 1 here reaches the bundle as 1 and the
  // renderer as 2. Left false on a choice, the two sides would render different settings.
  bool choice = false;                          // OpenFX's 0-based choice index
};

// One setting of the effect, from which both the bundle's frames and the renderer's are made. The
// tests fill it by position, so a new member belongs at the end, or each initialiser shifts. The
// sample type also decides the depth the renderer is asked for.
struct Look {
  std::string name;
  Sample sample = Sample::kU8;
  // The rate is held twice: this text goes to the renderer's command line, and `fps` goes to the
  // host as a number. Both must mean the same rate where a look is compared with the renderer:
  // "29.97" stands beside 30000.0 / 1001, which is 29.97002997.
  std::string fps_text = "25";
  double fps = 25;
  std::vector<Control> controls;
  double shutter = 0;
  bool draft = false;
};

// Test names and failures show the look by its name.
void PrintTo(const Look& look, std::ostream* out) { *out << look.name; }

// Seventeen significant digits are enough for any double to be read back as the same value, so the
// renderer works with the very number the host was given. 3 prints as "3", and 0.2 as
// "0.20000000000000001"; the stream's default of six digits would lose part of a value such as
// 30000.0 / 1001.
std::string Number(double v) {
  std::ostringstream text;
  text.precision(17);
  text << v;
  return text.str();
}

// spumora-render's options for the look, on its card or on the file `input`.
std::string RendererArguments(const Look& look, const std::string& input) {
  // The renderer is asked for 8, 16 or 32 bits, and whatever is neither kU8 nor kU16 gets 32. Half
  // floats have no depth of their own here, which is why the half float tests compare with the
  // bundle's float frames instead.
  const int bits = look.sample == Sample::kU8 ? 8 : look.sample == Sample::kU16 ? 16 : 32;
  const std::string layer =
      input.empty() ? " --card " + std::to_string(kWidth) + "x" + std::to_string(kHeight)
                    : " -i '" + input + "'";
  // The shutter angle and the quality are passed for each look, also at 0 and "high", so the
  // comparison does not depend on what the renderer takes when an option is left out.
  std::string args = layer + " --depth " + std::to_string(bits) + " --fps " + look.fps_text +
                     " --shutter-angle " + Number(look.shutter) + " --quality " +
                     (look.draft ? "draft" : "high");
  // Underscores become hyphens, and keys become frame:value pairs joined by commas. The speed of
  // kAnimated gives " --bubble-speed 0:1,3:4.5,5:0.5", a constant amount of 120 gives "
  // --bubble-amount 120", and a reflection choice of 1 gives " --reflection-type 2".
  for (const Control& control : look.controls) {
    std::string option = control.param;
    std::replace(option.begin(), option.end(), '_', '-');
    std::string value;
    for (const auto& [frame, v] : control.keys) {
      if (!value.empty()) value += ",";
      const std::string number = Number(control.choice ? v + 1 : v);
      value += control.keys.size() == 1 ? number : Number(frame) + ":" + number;
    }
    args += " --" + option + " " + value;
  }
  return args;
}

// Reads a text header (a magic word, the depth, the size and the origin) and then the rows, which
// lie in the file without padding. What cannot be read in full comes back as an empty World, which
// Reference reports by file name.
minihost::World ReadRawWorld(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int depth = 0, width = 0, height = 0, origin_x = 0, origin_y = 0;
  file >> magic >> depth >> width >> height >> origin_x >> origin_y;
  // Reading origin_y stops at the separator after it, and this takes exactly that one byte.
  // Skipping white space instead could swallow pixel bytes that happen to have the value of a
  // space or a line break, and shift the whole image.
  file.get();
  // A file that did not open leaves the magic empty, so it ends here like a foreign one, before
  // the sizes are used to make a World.
  if (magic != "spumora-raw") return {};
  minihost::World world(minihost::Depth(depth), width, height, origin_x, origin_y);
  const auto row_bytes = std::streamsize(size_t(width) * minihost::BytesPerPixel(world.depth()));
  for (int y = 0; y < height; ++y) file.read(world.row<char>(y), row_bytes);
  // One short read leaves the stream failed, so a file cut off in its last row counts as
  // unreadable and not as a frame with stale rows.
  return file ? std::move(world) : minihost::World();
}

// Frames 0 to count - 1 of the look as spumora-render renders them.
std::vector<Pixels> Reference(const Look& look, int count, const std::string& extra = "",
                              const std::string& input = "") {
  // Each call renders into a folder of its own, so tests running at once, or two references for
  // the same look within one test, do not read each other's frames.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("spumora-ofx-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
       look.name + UniqueName());
  std::filesystem::create_directories(folder);
  // The range is inclusive: a count of 8 asks for "--frames 0-7". The four # signs stand for the
  // frame number in four digits, which is the name the loop below builds with "f_%04d.raw". The
  // path is quoted because the command goes through the shell.
  const std::string command = std::string("'") + SPUMORA_RENDER_PATH + "' -q" +
                              RendererArguments(look, input) + extra + " --frames 0-" +
                              std::to_string(count - 1) + " --raw-output '" +
                              (folder / "f_####.raw").string() + "'";
  std::vector<Pixels> frames;
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "failed: " << command;
    return frames;
  }
  for (int f = 0; f < count; ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "f_%04d.raw", f);
    const minihost::World world = ReadRawWorld(folder / name);
    EXPECT_FALSE(world.empty()) << name;
    // An unreadable frame is left out, so the result is shorter than `count` and ExpectSame stops
    // at the sizes.
    if (!world.empty()) frames.push_back(ofx_test::PixelsOf(world, look.sample));
  }
  std::filesystem::remove_all(folder);
  return frames;
}

// The usual path through a test: LoadedHost loads and describes the bundle, InstanceFor creates an
// instance with a look's controls set, Render asks it for frames in a chosen order, and ExpectSame
// holds them against Reference. Instances refer to their host, so the host is declared first in
// each test and outlives them.
class BundleTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test goes on with a null
  // plugin.
  void SetUp() override { ASSERT_TRUE(TheBundle().plugin()); }

  // A host that has loaded and described the bundle.
  std::unique_ptr<ofx_test::Host> LoadedHost(ofx_test::HostOptions options = {}) {
    // Describe must follow Load, and both must come before an instance is made, because
    // InstanceFor creates it from the host's descriptor. `options` says what the host withholds;
    // by default it is left empty.
    auto host = std::make_unique<ofx_test::Host>(std::move(options));
    EXPECT_EQ(host->Load(TheBundle().plugin()), kOfxStatOK);
    EXPECT_EQ(host->Describe(), kOfxStatOK);
    return host;
  }

  // Rate, controls and shutter are set before a frame is asked for. The look's draft flag is not a
  // parameter of the instance: Render puts it in each request. Controls the look does not name
  // keep the defaults of the bundle, so these must equal the renderer's own defaults for the
  // frames to match.
  std::unique_ptr<ofx_test::Instance> InstanceFor(ofx_test::Host& host, const Look& look) {
    auto instance = std::make_unique<ofx_test::Instance>(host, host.descriptor());
    EXPECT_EQ(instance->created(), kOfxStatOK);
    instance->SetFrameRate(look.fps);
    for (const Control& control : look.controls) {
      if (control.keys.size() == 1) {
        instance->SetValue(control.param, control.keys[0].second);
      } else {
        // With two or more keys the parameter is animated. Choices take the same way with their
        // 0-based numbers as doubles.
        instance->SetKeys(control.param, control.keys);
      }
    }
    instance->SetValue("shutter_angle", look.shutter);
    return instance;
  }

  // The frames in the order given, as the instance renders them; frame f's pixels at index f.
  std::vector<Pixels> Render(ofx_test::Instance& instance, const Look& look,
                             const std::vector<int>& order, const Pixels& source,
                             ofx_test::Instance::RenderRequest request = {}) {
    // The result is indexed by frame number and not by position in `order`. An order of {7} gives
    // eight entries of which only the last is filled, and {3, 0, 4} leaves 1 and 2 as empty
    // Pixels. `order` must not be empty, since the largest element is dereferenced.
    std::vector<Pixels> frames(size_t(*std::max_element(order.begin(), order.end()) + 1));
    // The request is a copy, so source, draft and time set here do not reach the caller's own
    // request. The pointer refers to the caller's image, which has to live until the last frame is
    // rendered.
    request.source = &source;
    request.draft = look.draft;
    for (const int f : order) {
      request.time = f;
      EXPECT_EQ(instance.Render(request, frames[size_t(f)]), kOfxStatOK) << "frame " << f;
    }
    return frames;
  }

  // The sizes are asserted first because the loop indexes both vectors by the same number. A
  // failed assertion returns from this function only; the calling test goes on to its next
  // comparison. `what` tells apart the several comparisons one test makes.
  static void ExpectSame(const std::vector<Pixels>& frames, const std::vector<Pixels>& expected,
                         const std::string& what) {
    ASSERT_EQ(frames.size(), expected.size()) << what;
    for (size_t f = 0; f < frames.size(); ++f)
      EXPECT_TRUE(frames[f] == expected[f]) << what << ": frame " << f << " differs";
  }
};

// The look of the order, thread and reload tests. Its speed and wobble frequency are keyed, and
// such controls are summed up from frame 0, so a frame depends on all the frames before it. Its
// last key is at frame 5, and tests that render frames 6 and 7 also reach past the curve's end.
// Bubble Speed has to stay at controls[1], because two tests replace it by that index.
const Look kAnimated{"animated",
                     Sample::kU8,
                     "25",
                     25,
                     {{"bubble_amount", {{0, 90}, {5, 200}}},
                      {"bubble_speed", {{0, 1}, {3, 4.5}, {5, 0.5}}},
                      {"wobble_frequency", {{0, 3}, {5, 0.25}}},
                      {"bubble_size", {{0, 3}, {5, 6}}}}};

// Ties the fixture to a Look as parameter, so that the test below is run and reported once for
// each look of the list.
class BundleLooks : public BundleTest, public ::testing::WithParamInterface<Look> {};

// The plain case the other tests build on: one instance, frames 0 to 5 in order between the begin
// and end of a sequence, as a host does for a final render. An empty message list at the end means
// that the bundle reported nothing and the strict host found nothing to object to.
TEST_P(BundleLooks, InOrderFramesEqualTheRendererByteForByte) {
  const Look& look = GetParam();
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  const std::unique_ptr<ofx_test::Instance> instance = InstanceFor(*host, look);
  const Pixels source = ofx_test::CardPixels(kWidth, kHeight, look.sample);
  ASSERT_EQ(instance->BeginSequence(0, 5), kOfxStatOK);
  const std::vector<Pixels> frames = Render(*instance, look, {0, 1, 2, 3, 4, 5}, source);
  EXPECT_EQ(instance->EndSequence(0, 5), kOfxStatOK);
  ExpectSame(frames, Reference(look, 6), look.name);
  EXPECT_EQ(host->Messages(), std::vector<std::string>{});
}

// The looks vary depth, blur, frame rate, choices, keys and draft quality together, so that a
// fault in one path shows under a name. The last argument makes the look's name the end of the
// test's name; GoogleTest wants such names unique and made of letters, digits and underscores.
// Choices are written 0-based with `true` after their keys: {{0, 1}} on "reflection_type" reaches
// the renderer as 2.
INSTANTIATE_TEST_SUITE_P(
    Looks, BundleLooks,
    ::testing::Values(
        Look{"liquid8", Sample::kU8, "25", 25, {{"bubble_amount", {{0, 120}}}}},
        Look{"metal16",
             Sample::kU16,
             "25",
             25,
             {{"reflection_type", {{0, 1}}, true}, {"shading_type", {{0, 2}}, true}}},
        Look{"liquid32blur", Sample::kF32, "25", 25, {{"bubble_amount", {{0, 80}}}}, 180},
        Look{"liquid8ntsc", Sample::kU8, "29.97", 30000.0 / 1001, {}, 90}, kAnimated,
        Look{"animated16metalblurdraft",
             Sample::kU16,
             "25",
             25,
             {{"reflection_type", {{0, 1}}, true},
              {"bubble_speed", {{0, 2}, {5, -1}}},
              {"wobble_amplitude", {{0, 4}, {5, 20}}}},
             270,
             true},
        // The look controls of the group "Look", lent to the effect as spumora-render lends them.
        Look{"looks16",
             Sample::kU16,
             "25",
             25,
             {{"bubble_amount", {{0, 150}}},
              {"seed", {{0, 6}}},
              {"size_variation", {{0, 0.2}, {5, 1}}},
              {"tint_amount", {{0, 0.5}}},
              {"rim_highlight", {{0, 1}, {5, 0.25}}},
              {"rim_angle", {{0, 90}}},
              {"emitter_left", {{0, 0.2}}}}}),
    [](const ::testing::TestParamInfo<Look>& look) { return look.param.name; });

// Frames made in order by the renderer are the measure for each block. Each block takes a fresh
// instance, so that nothing it has rendered before can help or disturb the next block, while the
// host stays the same.
TEST_F(BundleTest, AnyOrderAnyThreadAndColdFramesEqualTheInOrderPass) {
  const std::vector<Pixels> expected = Reference(kAnimated, 8);
  const Pixels source = ofx_test::CardPixels(kWidth, kHeight, Sample::kU8);
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  {
    // Each frame lies before the one rendered last, so the instance cannot simply step on from
    // where it stands. State left over from a later frame would show as a difference.
    const auto instance = InstanceFor(*host, kAnimated);
    ExpectSame(Render(*instance, kAnimated, {7, 6, 5, 4, 3, 2, 1, 0}, source), expected,
               "backwards");
  }
  {
    // This order mixes jumps forwards, such as 2 to 7, with jumps back, such as 7 to 0.
    const auto instance = InstanceFor(*host, kAnimated);
    ExpectSame(Render(*instance, kAnimated, {5, 2, 7, 0, 3, 6, 1, 4}, source), expected,
               "shuffled");
  }
  {
    const auto instance = InstanceFor(*host, kAnimated);
    // The vector gets its full size before the threads start. Each thread then writes elements no
    // other thread touches and nothing is reallocated, so the results need no lock.
    std::vector<Pixels> frames(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        // Thread t renders frames t and t + 4, so thread 1 takes 1 and 5, and the four threads
        // together cover 0 to 7 once each. `t` is captured by value because the loop variable
        // moves on while the threads run.
        for (int f = t; f < 8; f += 4) {
          ofx_test::Instance::RenderRequest request;
          request.source = &source;
          request.time = f;
          EXPECT_EQ(instance->Render(request, frames[size_t(f)]), kOfxStatOK);
        }
      });
    }
    // Joining comes before the comparison: until then a thread may still be writing its frame, and
    // the lambdas refer to locals of this block.
    for (std::thread& thread : threads) thread.join();
    ExpectSame(frames, expected, "four threads");
  }
  {
    const auto instance = InstanceFor(*host, kAnimated);
    const std::vector<Pixels> frames = Render(*instance, kAnimated, {7}, source);
    EXPECT_TRUE(frames[7] == expected[7]) << "frame 7 rendered cold differs";
    // The host short of memory: the idle effect instances go, and the next frame starts afresh.
    EXPECT_EQ(host->Call(kOfxActionPurgeCaches, instance->handle(), nullptr, nullptr), kOfxStatOK);
    EXPECT_TRUE(Render(*instance, kAnimated, {6}, source)[6] == expected[6]) << "after a purge";
  }
  {
    // A changed speed reaches every later frame, also on an instance that stood further on.
    const auto instance = InstanceFor(*host, kAnimated);
    // The frames are thrown away; this only brings the instance to frame 3 with the old keys
    // before the speed changes.
    Render(*instance, kAnimated, {0, 1, 2, 3}, source);
    instance->SetValue("bubble_speed", 2);
    Look changed = kAnimated;
    // The renderer gets the new speed as the constant "--bubble-speed 2", the same as the plain
    // value set on the instance. Frames 0 to 3 are rendered a second time on purpose, since a
    // result kept from the old speed would show there.
    changed.controls[1].keys = {{0, 2}};
    ExpectSame(Render(*instance, changed, {0, 1, 2, 3, 4}, source), Reference(changed, 5),
               "after a change of speed");
  }
  EXPECT_EQ(host->Messages(), std::vector<std::string>{});
}

// The bundle learns scale and pixel aspect from the host's images and arguments, the renderer from
// its options. Both have to lead to the same frames, although the look is given in full-size
// numbers to each side.
TEST_F(BundleTest, RenderScaleAndPixelAspectMatchTheRendererOptions) {
  const Look look{"scaled", Sample::kU8, "25", 25, {{"bubble_size", {{0, 6}}}}};
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  {
    const auto instance = InstanceFor(*host, look);
    // The card is made with the reduction 2 to go with the render scale of 0.5 below; the size of
    // the image and the scale the host states have to agree here.
    const Pixels half = ofx_test::CardPixels(kWidth, kHeight, Sample::kU8, 2);
    ofx_test::Instance::RenderRequest request;
    request.scale = 0.5;
    ExpectSame(Render(*instance, look, {0, 1, 2}, half, request),
               Reference(look, 3, " --resolution half"), "render scale 1/2");
  }
  {
    const auto instance = InstanceFor(*host, look);
    const Pixels source = ofx_test::CardPixels(kWidth, kHeight, Sample::kU8);
    ofx_test::Instance::RenderRequest request;
    // Only the pixel aspect of the layout changes, and the source pixels are those of the square
    // case. The renderer takes the same ratio as "2/1".
    request.layout.pixel_aspect = 2.0;
    ExpectSame(Render(*instance, look, {0, 1, 2}, source, request),
               Reference(look, 3, " --pixel-aspect 2/1"), "pixel aspect 2");
  }
}

// The renderer is run once, because where the bounds lie and which row comes first in memory must
// not change a pixel. The test host lays the same card out in each way and hands the frames back
// in one common form, so all of them compare with the same reference.
TEST_F(BundleTest, BoundsOffsetFromTheOriginAndEitherRowOrderGiveTheSameFrames) {
  const Look look{"layouts", Sample::kF32, "25", 25, {{"bubble_amount", {{0, 150}}}}};
  const std::vector<Pixels> expected = Reference(look, 3);
  const Pixels source = ofx_test::CardPixels(kWidth, kHeight, look.sample);
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  // The first layout moves the bounds off the origin in both directions, the second only turns the
  // row order round, and the third does both at once, so a failure tells which of the two is to
  // blame.
  const ofx_test::ImageLayout layouts[] = {
      {37, -11, false, 0, 1.0}, {0, 0, true, 0, 1.0}, {-5, 1001, true, 12, 1.0}};
  for (const ofx_test::ImageLayout& layout : layouts) {
    const auto instance = InstanceFor(*host, look);
    ofx_test::Instance::RenderRequest request;
    request.layout = layout;
    ExpectSame(Render(*instance, look, {0, 1, 2}, source, request), expected,
               "bounds at " + std::to_string(layout.x1) + "," + std::to_string(layout.y1) +
                   (layout.top_down ? ", negative row bytes" : ""));
    ofx_test::PropertySet roi;
    // Render set the source in its own copy of the request, so it is still missing here and has to
    // be given before the region is asked for.
    request.source = &source;
    ASSERT_EQ(instance->RegionsOfInterest(request, roi), kOfxStatOK);
    const ofx_test::Property* whole = roi.Find("OfxImageClipPropRoI_Source");
    ASSERT_TRUE(whole);
    // The effect asks for the whole Source, in the coordinates of its bounds and not from 0. For
    // the first layout that is 37, -11 to 101, 29, since 37 + 64 = 101 and -11 + 40 = 29.
    EXPECT_EQ(whole->doubles,
              (std::vector<double>{double(layout.x1), double(layout.y1), double(layout.x1 + kWidth),
                                   double(layout.y1 + kHeight)}));
  }
}

// A host that offers half floats: the frame is rendered in float and each sample rounded to half.
TEST_F(BundleTest, HalfFloatFramesAreTheFloatFramesRoundedToHalf) {
  // The renderer has no half depth to compare with, so the measure is a second instance that
  // renders the same look in float. Both must start from the same numbers for that, which is what
  // the loop below arranges.
  const Look look{"half", Sample::kF32, "25", 25, {{"bubble_speed", {{0, 1}, {4, 3}}}}, 180};
  const Pixels card = ofx_test::CardPixels(kWidth, kHeight, Sample::kF32);
  Pixels half = card;
  half.sample = Sample::kF16;
  // The copy still has four bytes for each sample; a half takes two.
  half.bytes.resize(card.bytes.size() / 2);
  Pixels exact = card;  // the float the halves stand for
  for (size_t i = 0; i < card.bytes.size() / 4; ++i) {
    float value;
    std::memcpy(&value, card.bytes.data() + 4 * i, 4);
    // The float source is passed through half and back, so that it holds exactly what the half
    // source can express. A sample of 0.1 becomes 0.0999755859375 in both. Left at 0.1 in the
    // float image, the effect would see two slightly different sources and the frames could differ
    // after rounding.
    const uint16_t h = spumora::bridge::FloatToHalf(value);
    std::memcpy(half.bytes.data() + 2 * i, &h, 2);
    value = spumora::bridge::HalfToFloat(h);
    std::memcpy(exact.bytes.data() + 4 * i, &value, 4);
  }
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  const auto float_instance = InstanceFor(*host, look);
  const auto half_instance = InstanceFor(*host, look);
  const std::vector<Pixels> floats = Render(*float_instance, look, {3, 0, 4}, exact);
  const std::vector<Pixels> halves = Render(*half_instance, look, {3, 0, 4}, half);
  for (const int f : {0, 3, 4}) {
    const Pixels& got = halves[size_t(f)];
    ASSERT_EQ(got.bytes.size(), half.bytes.size()) << f;
    size_t differing = 0;
    // `i` counts samples, which lie at byte 4 * i in the float frame and 2 * i in the half frame.
    // The bits are compared, and differing samples are only counted, so that a bad frame gives one
    // failure and not thousands.
    for (size_t i = 0; i < got.bytes.size() / 2; ++i) {
      float value;
      std::memcpy(&value, floats[size_t(f)].bytes.data() + 4 * i, 4);
      uint16_t h;
      std::memcpy(&h, got.bytes.data() + 2 * i, 2);
      differing += h != spumora::bridge::FloatToHalf(value);
    }
    EXPECT_EQ(differing, 0u) << "frame " << f;
    // Frame 0 is held against frame 4, and frames 3 and 4 against frame 0. Without this the test
    // would also pass if the bundle gave one and the same picture at each time.
    EXPECT_FALSE(got == halves[size_t(f == 0 ? 4 : 0)]) << "the frames differ from each other";
  }
  EXPECT_EQ(host->Messages(), std::vector<std::string>{});
}

// A source without pixels comes as 0 x 0, but also with only one side 0. The three cases make sure
// that the other side being 8 does not lead the bundle to look for rows or columns that are not
// there.
TEST_F(BundleTest, AnEmptySourceRendersNothingAndSucceeds) {
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  ofx_test::Instance instance(*host, host->descriptor());
  for (const auto& [width, height] : {std::pair{0, 0}, std::pair{0, 8}, std::pair{8, 0}}) {
    Pixels empty;
    empty.width = width;
    empty.height = height;
    Pixels output;
    ofx_test::Instance::RenderRequest request;
    request.source = &empty;
    EXPECT_EQ(instance.Render(request, output), kOfxStatOK) << width << "x" << height;
  }
  EXPECT_EQ(host->Messages(), std::vector<std::string>{});
}

// An Output larger than the Source (a host's canvas bigger than the clip): inside the window the
// effect draws where the Source is and clears the rest to transparent black; past the window the
// host's pixels stay.
TEST_F(BundleTest, AWindowBeyondTheSourceIsClearedAndOneBesideItOnlyCleared) {
  // The reference comes from the bundle with an Output as large as the Source, a case the tests
  // above hold against the renderer. So this test only has to show that window and canvas leave
  // the drawn pixels unchanged.
  const Look look{"canvas", Sample::kF32, "25", 25, {{"bubble_amount", {{0, 150}}}}};
  const Pixels source = ofx_test::CardPixels(kWidth, kHeight, look.sample);
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  const auto reference_instance = InstanceFor(*host, look);
  const Pixels reference = Render(*reference_instance, look, {2}, source)[2];
  // Left, bottom, right and top, the last two exclusive: x from -8 to 71 and y from -6 to 49,
  // which makes the canvas 80 x 56 pixels around a Source of 64 x 40.
  const std::array<int, 4> canvas{-8, -6, kWidth + 8, kHeight + 10};
  const std::array<int, 4> windows[] = {
      canvas,                                                // the Source and a margin all round
      {kWidth - 10, kHeight - 7, kWidth + 8, kHeight + 10},  // a corner of the Source and beyond
      {kWidth + 2, 0, kWidth + 8, kHeight},                  // beside the Source
      {-8, -6, kWidth + 8, -2},                              // below it
  };
  const size_t pixel_bytes = 4 * ofx_test::SampleBytes(look.sample);
  // The pixel at (x, y), counted as OpenFX counts, of an image whose bounds start at (x1, y1).
  const auto pixel_at = [pixel_bytes](const Pixels& image, int x1, int y1, int x, int y) {
    const int row = image.height - 1 - (y - y1);
    return image.bytes.data() + (size_t(row) * size_t(image.width) + size_t(x - x1)) * pixel_bytes;
  };
  // Right and top edges are exclusive, as in OpenFX bounds, so two rectangles that share an edge
  // share no pixel.
  const auto inside = [](const std::array<int, 4>& r, int x, int y) {
    return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
  };
  // One instance serves all four windows, so a window must not leave anything behind that shows in
  // the next.
  const auto instance = InstanceFor(*host, look);
  for (const std::array<int, 4>& window : windows) {
    ofx_test::Instance::RenderRequest request;
    request.source = &source;
    request.time = 2;
    request.output_bounds = canvas;
    request.window = window;
    Pixels output;
    ASSERT_EQ(instance->Render(request, output), kOfxStatOK) << window[0] << "," << window[1];
    size_t drawn_wrong = 0, not_cleared = 0, written_outside = 0;
    for (int y = canvas[1]; y < canvas[3]; ++y) {
      for (int x = canvas[0]; x < canvas[2]; ++x) {
        const uint8_t* got = pixel_at(output, canvas[0], canvas[1], x, y);
        const auto all = [&](uint8_t b) {
          return std::all_of(got, got + pixel_bytes, [b](uint8_t v) { return v == b; });
        };
        // The order of the three cases matters. What lies outside the window must keep 0x5A, the
        // byte an untouched Output holds, even where the Source has pixels. Inside the window a
        // pixel is either the reference's, where the Source is, or four zero samples. For the
        // window beside the Source the middle case does not occur, since it starts at x = 66 and
        // the Source ends at 64.
        if (!inside(window, x, y)) {
          written_outside += !all(0x5A);
        } else if (inside({0, 0, kWidth, kHeight}, x, y)) {
          drawn_wrong += std::memcmp(got, pixel_at(reference, 0, 0, x, y), pixel_bytes) != 0;
        } else {
          not_cleared += !all(0);
        }
      }
    }
    EXPECT_EQ(drawn_wrong, 0u) << "window at " << window[0] << "," << window[1];
    EXPECT_EQ(not_cleared, 0u) << "window at " << window[0] << "," << window[1];
    EXPECT_EQ(written_outside, 0u) << "window at " << window[0] << "," << window[1];
  }
  {
    // An empty Output (no pixels) beside a full Source.
    ofx_test::Instance::RenderRequest request;
    request.source = &source;
    // The other way round from the empty Source: there is something to read but nowhere to write,
    // and this too has to succeed.
    request.output_bounds = std::array<int, 4>{0, 0, 0, 0};
    Pixels output;
    EXPECT_EQ(instance->Render(request, output), kOfxStatOK) << "an empty Output";
  }
  EXPECT_EQ(host->Messages(), std::vector<std::string>{});
}

// The frame rate changes this look's picture, so the picture tells which rate was used. One frame
// is made at each of the two rates, then the rate is taken away from the instance, and the result
// must be one or the other.
TEST_F(BundleTest, WithoutTheInstancesFrameRateTheOutputClipsIsTakenElse25) {
  const Look ntsc{"ntsc", Sample::kU8, "29.97", 30000.0 / 1001, {}, 90};
  Look pal = ntsc;
  // The look's text still says 29.97, which does no harm: the renderer is not run in this test,
  // and InstanceFor reads only the number.
  pal.fps = 25;
  const Pixels source = ofx_test::CardPixels(kWidth, kHeight, Sample::kU8);
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  const auto ntsc_instance = InstanceFor(*host, ntsc);
  const auto pal_instance = InstanceFor(*host, pal);
  const Pixels at_ntsc = Render(*ntsc_instance, ntsc, {3}, source)[3];
  const Pixels at_pal = Render(*pal_instance, pal, {3}, source)[3];
  // If both rates gave the same picture, the comparisons below would pass whichever rate the
  // bundle took.
  ASSERT_FALSE(at_ntsc == at_pal) << "the rate makes no difference to this frame";
  for (const bool clip_rate : {true, false}) {
    const auto instance = InstanceFor(*host, ntsc);
    instance->effect().props.erase(kOfxImageEffectPropFrameRate);
    ofx_test::Clip& output = *instance->effect().clips.at(kOfxImageEffectOutputClipName);
    // The rate is erased from the Output clip as well and put back only for the first case.
    // Otherwise the second case would still find a rate there and not reach the fallback of 25.
    output.props.erase(kOfxImageEffectPropFrameRate);
    if (clip_rate) output.SetDoubles(kOfxImageEffectPropFrameRate, {ntsc.fps});
    EXPECT_TRUE(Render(*instance, ntsc, {3}, source)[3] == (clip_rate ? at_ntsc : at_pal))
        << (clip_rate ? "the Output clip's rate" : "no rate: 25") << " was not taken";
  }
  EXPECT_EQ(host->Messages(), std::vector<std::string>{});
}

// A host that fails to give a value: the render fails naming the parameter, and the frames after
// it are made of the right values.
TEST_F(BundleTest, AParameterTheHostDoesNotGiveFailsTheRenderNamingIt) {
  const Look look{"refused", Sample::kU8, "25", 25, {{"bubble_speed", {{0, 1}, {5, 3}}}}, 90};
  const Pixels source = ofx_test::CardPixels(kWidth, kHeight, Sample::kU8);
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  const auto reference_instance = InstanceFor(*host, look);
  const Pixels expected = Render(*reference_instance, look, {3}, source)[3];
  // The shutter and an integrated control are read once a frame, a plain one and a choice
  // while the effect renders.
  for (const char* param : {"shutter_angle", "bubble_speed", "bubble_size", "shading_type"}) {
    const size_t earlier = host->Messages().size();
    const auto instance = InstanceFor(*host, look);
    // A reference into the instance's own parameters, so setting the flag takes effect on its next
    // read and clearing it below lets the same instance read again.
    ofx_test::Param& refused = *instance->effect().params.params.at(param);
    refused.refuse_reads = true;
    ofx_test::Instance::RenderRequest request;
    request.source = &source;
    request.time = 3;
    Pixels output;
    EXPECT_EQ(instance->Render(request, output), kOfxStatFailed) << param;
    // The Output must still hold the host's fill byte throughout: a render that fails may not
    // leave part of a frame behind.
    EXPECT_TRUE(
        std::all_of(output.bytes.begin(), output.bytes.end(), [](uint8_t b) { return b == 0x5A; }))
        << "the output was written without " << param;
    const std::vector<std::string> messages = host->Messages();
    ASSERT_EQ(messages.size(), earlier + 1) << param;
    EXPECT_NE(messages.back().find(param), std::string::npos) << messages.back();
    refused.refuse_reads = false;
    // The same instance and request are used again. The result has to be the full frame 3, so the
    // failed attempt must not have left a wrong or half-finished sum of the speed for later
    // frames.
    EXPECT_EQ(instance->Render(request, output), kOfxStatOK) << param;
    EXPECT_TRUE(output == expected) << "frame 3 after a refused " << param << " differs";
  }
}

// Checks what the bundle tells a host before it renders: the plugin's identity, the descriptor's
// properties, the parameters in their order, and then what an instance answers about its clips.
// Hosts and saved projects find the plugin and its controls by these strings, so a change that
// breaks this test may be seen by users.
TEST_F(BundleTest, DescribesTheEffectsOwnControlsAndWhatHostsMustKnow) {
  EXPECT_EQ(TheBundle().count(), 1);
  EXPECT_EQ(std::string(TheBundle().plugin()->pluginApi), kOfxImageEffectPluginApi);
  EXPECT_EQ(std::string(TheBundle().plugin()->pluginIdentifier), "com.quillmark.Spumora");
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  const ofx_test::Effect& descriptor = host->descriptor();
  EXPECT_EQ(descriptor.Find(kOfxPropLabel)->strings, std::vector<std::string>{"Spumora"});
  EXPECT_EQ(descriptor.Find(kOfxImageEffectPluginPropGrouping)->strings,
            std::vector<std::string>{"Simulation"});
  EXPECT_EQ(
      descriptor.Find(kOfxImageEffectPropSupportedContexts)->strings,
      (std::vector<std::string>{kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}));
  EXPECT_EQ(descriptor.Find(kOfxImageEffectPropSupportedPixelDepths)->strings,
            (std::vector<std::string>{kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthHalf,
                                      kOfxBitDepthFloat}));
  // 0 means that the effect wants whole images and not tiles, which agrees with the region of
  // interest test, where it asks for the whole Source.
  EXPECT_EQ(descriptor.Find(kOfxImageEffectPropSupportsTiles)->ints, std::vector<int>{0});
  // 2 tells the host that frames in sequence are preferred but not required. That fits an effect
  // that sums its controls over time and yet gives the same frame in whatever order it is asked.
  EXPECT_EQ(descriptor.Find(kOfxImageEffectInstancePropSequentialRender)->ints,
            std::vector<int>{2});
  EXPECT_EQ(descriptor.Find(kOfxImageEffectPluginRenderThreadSafety)->strings,
            std::vector<std::string>{kOfxImageEffectRenderFullySafe});
  ASSERT_TRUE(descriptor.clips.count("Source") && descriptor.clips.count("Output"));

  const auto& params = descriptor.params.params;
  const std::vector<std::string> expected_labels = {"Bubble Amount",
                                                    "Bubble Speed",
                                                    "Wobble Amplitude",
                                                    "Wobble Frequency",
                                                    "Bubble Size",
                                                    "Reflection Type",
                                                    "Shading Type",
                                                    "Shutter Angle",
                                                    "Look",
                                                    "Seed",
                                                    "Size Variation",
                                                    "Wobble Variation",
                                                    "Tint Red",
                                                    "Tint Green",
                                                    "Tint Blue",
                                                    "Tint Amount",
                                                    "Rim Highlight",
                                                    "Rim Angle",
                                                    "Emitter Left",
                                                    "Emitter Top",
                                                    "Emitter Right",
                                                    "Emitter Bottom"};
  std::vector<std::string> labels;
  // The map gives the parameters by name, and `order` keeps the sequence in which they were
  // defined, which is the one compared. The list has 22 entries and counts the group "Look"
  // itself, so a new control needs its label at the right place in it.
  for (const std::string& name : descriptor.params.order)
    labels.push_back(params.at(name)->Find(kOfxPropLabel)->strings.at(0));
  EXPECT_EQ(labels, expected_labels);
  // What hosts other than ours need of every control: a long label (Resolve's Cut page shows
  // only that), help text, and on every number both the limits and the slider's range (Resolve
  // clamps a slider lacking either); Bubble Amount counts bubbles, a whole number.
  for (const std::string& name : descriptor.params.order) {
    const ofx_test::Param& param = *params.at(name);
    EXPECT_EQ(param.Find(kOfxPropLongLabel)->strings, param.Find(kOfxPropLabel)->strings) << name;
    ASSERT_TRUE(param.Find(kOfxParamPropHint)) << name;
    EXPECT_NE(param.Find(kOfxParamPropHint)->strings.at(0),
              param.Find(kOfxPropLabel)->strings.at(0))
        << name << " has no help text of its own";
    // A group holds no value, and a choice is bounded by its options, so the range check below
    // concerns the numbers only. Their label and hint have been checked by then.
    if (param.type == "OfxParamTypeGroup") continue;
    if (param.type == kOfxParamTypeChoice) continue;
    for (const char* range : {kOfxParamPropMin, kOfxParamPropMax, kOfxParamPropDisplayMin,
                              kOfxParamPropDisplayMax, kOfxParamPropDefault})
      EXPECT_TRUE(param.Find(range)) << name << " lacks " << range;
  }
  // The look controls sit in the group "Look", after the shutter.
  EXPECT_EQ(params.at("look")->type, "OfxParamTypeGroup");
  EXPECT_EQ(params.at("seed")->type, kOfxParamTypeInteger);
  EXPECT_EQ(params.at("tint_amount")->Find("OfxParamPropParent")->strings,
            std::vector<std::string>{"look"});
  EXPECT_FALSE(params.at("shutter_angle")->Find("OfxParamPropParent"));
  const ofx_test::Param& amount = *params.at("bubble_amount");
  EXPECT_EQ(amount.type, kOfxParamTypeInteger);
  EXPECT_EQ(amount.Find(kOfxParamPropMax)->ints, std::vector<int>{5000});
  EXPECT_EQ(amount.Find(kOfxParamPropDefault)->ints, std::vector<int>{150});
  // The speed adds up from frame to frame, so a new value changes each frame after it too, and the
  // host has to drop what it has cached up to the end. The same holds for the wobble frequency.
  // Bubble Size acts on the frame alone and must not carry the property, or hosts would throw away
  // frames that are still right.
  const ofx_test::Param& speed = *params.at("bubble_speed");
  EXPECT_EQ(speed.Find(kOfxParamPropCacheInvalidation)->strings,
            std::vector<std::string>{kOfxParamInvalidateValueChangeToEnd});
  EXPECT_EQ(speed.Find(kOfxParamPropMin)->doubles, std::vector<double>{-30});
  EXPECT_EQ(speed.Find(kOfxParamPropDefault)->doubles, std::vector<double>{1});
  EXPECT_TRUE(params.at("wobble_frequency")->Find(kOfxParamPropCacheInvalidation));
  EXPECT_FALSE(params.at("bubble_size")->Find(kOfxParamPropCacheInvalidation));
  const ofx_test::Param& shading = *params.at("shading_type");
  EXPECT_EQ(shading.type, kOfxParamTypeChoice);
  EXPECT_EQ(shading.Find(kOfxParamPropChoiceOption)->strings.size(), 5u);
  // Choices count from 0, so 3 is the fourth of the five options; on the renderer's command line
  // it would be 4.
  EXPECT_EQ(shading.Find(kOfxParamPropDefault)->ints, std::vector<int>{3});  // Fade Inwards
  EXPECT_EQ(params.at("shutter_angle")->Find(kOfxParamPropMax)->doubles, std::vector<double>{720});

  ofx_test::Instance instance(*host, host->descriptor());
  ofx_test::PropertySet preferences;
  ASSERT_EQ(instance.ClipPreferences(preferences), kOfxStatOK);
  EXPECT_EQ(preferences.Find("OfxImageClipPropComponents_Output")->strings,
            std::vector<std::string>{kOfxImageComponentRGBA});
  // The published names, spelled here from the programming reference: a straight Source (the
  // test host's unless told) gives a straight Output.
  EXPECT_EQ(preferences.Find("OfxImageEffectPropPreMultiplication")->strings,
            std::vector<std::string>{"OfxImageAlphaUnPremultiplied"});
  // The published string has no "Supports" in it, although the name of its constant does. The next
  // line makes sure that the longer spelling, which hosts would not know, is not set.
  EXPECT_TRUE(descriptor.Find("OfxImageEffectPropMultipleClipDepths"));
  EXPECT_FALSE(descriptor.Find("OfxImageEffectPropSupportsMultipleClipDepths"));
  // 1 says that the output changes over time even when the Source does not. Without it a host
  // could render a still image once and show that frame for the whole clip.
  EXPECT_EQ(preferences.Find(kOfxImageEffectFrameVarying)->ints, std::vector<int>{1});
  EXPECT_EQ(instance.effect().Find(kOfxImageEffectInstancePropSequentialRender)->ints,
            std::vector<int>{2});
  // The strict host names every property it did not know and every value outside its set.
  EXPECT_EQ(host->Messages(), std::vector<std::string>{});
}

// A missing suite is noticed while loading, a missing image property only when a frame is
// rendered. Both have to end in an error status with no pixel written.
TEST_F(BundleTest, AHostLackingASuiteOrAPropertyIsRefusedCleanly) {
  {
    // The first list names the suites the host withholds, the second the properties. The message
    // names the missing suite, so the user can tell what the host lacks, and Describe must fail
    // too after a refused load.
    ofx_test::Host host({{kOfxParameterSuite}, {}});
    EXPECT_EQ(host.Load(TheBundle().plugin()), kOfxStatErrMissingHostFeature);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_NE(host.Messages()[0].find(kOfxParameterSuite), std::string::npos) << host.Messages()[0];
    EXPECT_NE(host.Describe(), kOfxStatOK);
  }
  {
    // Here the message suite is missing as well, so there is no way to send words to the host, and
    // the status is all that is checked.
    ofx_test::Host host({{kOfxPropertySuite, kOfxMessageSuite}, {}});
    EXPECT_EQ(host.Load(TheBundle().plugin()), kOfxStatErrMissingHostFeature);
  }
  const Pixels source = ofx_test::CardPixels(kWidth, kHeight, Sample::kU8);
  for (const char* property : {kOfxImagePropRowBytes, kOfxImagePropBounds, kOfxImagePropData,
                               kOfxImageEffectPropPixelDepth}) {
    // Loading and describing succeed, since these properties belong to the images of a render.
    // LoadedHost checks exactly that before the render is tried.
    const std::unique_ptr<ofx_test::Host> host = LoadedHost({{}, {property}});
    ofx_test::Instance instance(*host, host->descriptor());
    Pixels output;
    ofx_test::Instance::RenderRequest request;
    request.source = &source;
    EXPECT_EQ(instance.Render(request, output), kOfxStatFailed) << property;
    EXPECT_TRUE(
        std::all_of(output.bytes.begin(), output.bytes.end(), [](uint8_t b) { return b == 0x5A; }))
        << "the output was written without " << property;
    ASSERT_FALSE(host->Messages().empty()) << property;
    EXPECT_NE(host->Messages()[0].find(property), std::string::npos) << host->Messages()[0];
  }
}

// The host's abort flag is set before the render starts. After it is cleared the same instance
// must render the same frame, so an abort may not leave it unusable.
TEST_F(BundleTest, AnAbortedRenderFailsAndLeavesTheOutputAlone) {
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  ofx_test::Instance instance(*host, host->descriptor());
  const Pixels source = ofx_test::CardPixels(kWidth, kHeight, Sample::kU16);
  instance.effect().abort = true;
  Pixels output;
  ofx_test::Instance::RenderRequest request;
  request.source = &source;
  request.time = 3;
  EXPECT_EQ(instance.Render(request, output), kOfxStatFailed);
  EXPECT_TRUE(
      std::all_of(output.bytes.begin(), output.bytes.end(), [](uint8_t b) { return b == 0x5A; }));
  instance.effect().abort = false;
  EXPECT_EQ(instance.Render(request, output), kOfxStatOK) << "the instance renders again";
}

// ---- premultiplication ----

constexpr const char* kPremultiplied = "OfxImageAlphaPremultiplied";
constexpr const char* kStraight = "OfxImageAlphaUnPremultiplied";
// An opaque Source has no counterpart on the Output: the bundle then declares straight, which the
// state test below expects for both this and kStraight.
constexpr const char* kOpaque = "OfxImageOpaque";

// The value that stands for 1.0 in a sample: whole samples are divided by it to get a share of
// full alpha.
double FullOf(Sample sample) {
  return sample == Sample::kU8 ? 255.0 : sample == Sample::kU16 ? 65535.0 : 1.0;
}

// `i` counts samples from the start of the image, so alpha of pixel p is 4 * p + 3. The bytes are
// copied out because a byte buffer may not be read through a pointer to another type. Whatever is
// not kU8 or kU16 is read as a four-byte float, so half images must not be passed in.
double SampleAt(const Pixels& pixels, size_t i) {
  switch (pixels.sample) {
    case Sample::kU8:
      return pixels.bytes[i];
    case Sample::kU16: {
      uint16_t v;
      std::memcpy(&v, pixels.bytes.data() + 2 * i, 2);
      return v;
    }
    default: {
      float v;
      std::memcpy(&v, pixels.bytes.data() + 4 * i, 4);
      return v;
    }
  }
}

// The counterpart of SampleAt with the same counting. The casts to whole types cut off the
// fraction, so a caller has to round first, and the value must lie within the type's range.
void PutSample(Pixels& pixels, size_t i, double value) {
  switch (pixels.sample) {
    case Sample::kU8:
      pixels.bytes[i] = uint8_t(value);
      return;
    case Sample::kU16: {
      const auto v = uint16_t(value);
      std::memcpy(pixels.bytes.data() + 2 * i, &v, 2);
      return;
    }
    default: {
      const auto v = float(value);
      std::memcpy(pixels.bytes.data() + 4 * i, &v, 4);
      return;
    }
  }
}

// Each colour sample of every pixel through `change(colour, alpha)`.
template <class Change>
Pixels EachColour(Pixels pixels, Change change) {
  // Alpha is read once and left as it is; only the three samples before it are replaced. The image
  // came in by value, so the caller's stays unchanged.
  for (size_t p = 0; p < size_t(pixels.width) * size_t(pixels.height); ++p) {
    const double alpha = SampleAt(pixels, 4 * p + 3);
    for (size_t c = 0; c < 3; ++c)
      PutSample(pixels, 4 * p + c, change(SampleAt(pixels, 4 * p + c), alpha));
  }
  return pixels;
}

// Premultiplied as the bundle documents it: whole samples round(c x a / full), halves up; floats
// multiplied in float.
Pixels Premultiplied(const Pixels& straight) {
  const double full = FullOf(straight.sample);
  const bool whole = straight.sample != Sample::kF32;
  return EachColour(straight, [full, whole](double c, double a) {
    // Multiplied in float and not in double, so that the product is rounded as a float product is
    // and can be compared bit for bit.
    if (!whole) return double(float(c) * float(a));
    // Adding half the divisor before the whole division rounds to nearest. For 200 at alpha 130 of
    // 255 that is (52000 + 255) / 510 = 102, where cutting off 101.96 would give 101. The numbers
    // are 64 bits wide because 2 x 65535 x 65535 does not fit in 32.
    const auto ci = uint64_t(c), ai = uint64_t(a), fi = uint64_t(full);
    return double((2 * ci * ai + fi) / (2 * fi));
  });
}

// Straight again: round(c x full / a) at most full, halves up, transparent black where a is 0.
Pixels Straightened(const Pixels& premultiplied) {
  const double full = FullOf(premultiplied.sample);
  const bool whole = premultiplied.sample != Sample::kF32;
  return EachColour(premultiplied, [full, whole](double c, double a) {
    if (!whole) return a > 0 ? double(float(c) / float(a)) : 0.0;
    // Without alpha there is no colour to recover, and the division below would be by zero.
    if (a == 0) return 0.0;
    const auto ci = uint64_t(c), ai = uint64_t(a), fi = uint64_t(full);
    // The reverse of the rounding above: 102 at alpha 130 gives (52020 + 130) / 260 = 200. A
    // colour larger than its alpha would come out beyond full, such as 200 at alpha 100 giving
    // 510, and is held at 255.
    return double(std::min((2 * ci * fi + ai) / (2 * ai), fi));
  });
}

// The card with straight colour under an alpha that runs from transparent to opaque in 17 steps.
Pixels CardWithAlpha(Sample sample) {
  Pixels card = ofx_test::CardPixels(kWidth, kHeight, sample);
  const double full = FullOf(sample);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The remainder runs from 0 to 16, so both ends occur: 0 is fully transparent and 16 / 16
      // fully opaque. Three steps more for each row make neighbouring rows differ too.
      const double level = double((x + 3 * y) % 17) / 16.0;
      // Whole samples need rounding here because PutSample cuts off: 8 / 16 of 255 is 127.5 and
      // becomes 128.
      const double alpha = sample == Sample::kF32 ? level : std::round(level * full);
      PutSample(card, 4 * (size_t(y) * kWidth + size_t(x)) + 3, alpha);
    }
  }
  return card;
}

// `pixels` as a file spumora-render reads back sample for sample: PNG, or EXR of straight colour.
std::string WriteInput(const Pixels& pixels, const std::string& name) {
  // The sample type picks the format: PNG for 8 and 16 bits, EXR for float. The caller gets the
  // path and has to remove the file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("spumora-ofx-input-" + UniqueName() + "-" + name +
                                                (pixels.sample == Sample::kF32 ? ".exr" : ".png"));
  imageio::Image image;
  image.width = pixels.width;
  image.height = pixels.height;
  const size_t count = size_t(pixels.width) * size_t(pixels.height) * 4;
  // The argument only carries a type: it makes a vector of that sample type, which decides what
  // the image holds and so the depth that is written. The bytes are copied as they are, so
  // `pixels.bytes` must hold exactly width x height x 4 samples.
  const auto fill = [&](auto sample_type) {
    std::vector<decltype(sample_type)> samples(count);
    std::memcpy(samples.data(), pixels.bytes.data(), pixels.bytes.size());
    image.samples = std::move(samples);
  };
  if (pixels.sample == Sample::kU8) fill(uint8_t{});
  if (pixels.sample == Sample::kU16) fill(uint16_t{});
  if (pixels.sample == Sample::kF32) fill(float{});
  imageio::WriteOptions options;
  // Keeps the colour as given. Stored multiplied by alpha, colour under an alpha of 0 would be
  // lost and the rest would come back rounded.
  options.exr_straight_colour = true;
  imageio::WriteImage(path, image, options);
  return path.string();
}

// Frames 0 to count - 1 of the look on `input`, laid over `colour` by spumora-render and read back
// from its PNG or EXR files (opaque, so EXR's premultiplied storage keeps every float).
std::vector<Pixels> ReferenceOver(const Look& look, int count, const std::string& input,
                                  const std::string& colour) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("spumora-ofx-over-" + UniqueName());
  const std::string extension = look.sample == Sample::kF32 ? ".exr" : ".png";
  // Same look and input as in Reference, but written as ordinary image files and laid over a
  // colour, so this shows the picture a viewer would see and not the raw frame.
  const std::string command = std::string("'") + SPUMORA_RENDER_PATH + "' -q" +
                              RendererArguments(look, input) + " --background '" + colour +
                              "' --frames 0-" + std::to_string(count - 1) + " -o '" +
                              (folder / ("f_####" + extension)).string() + "'";
  std::vector<Pixels> frames;
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "failed: " << command;
    return frames;
  }
  for (int f = 0; f < count; ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "f_%04d", f);
    const imageio::Image image = imageio::ReadImage(folder / (name + extension));
    Pixels pixels;
    pixels.width = image.width;
    pixels.height = image.height;
    pixels.sample = look.sample;
    // ReadImage holds its samples in one of several vector types; whichever it is, the bytes are
    // taken over unchanged. The type noted in `pixels.sample` comes from the look, so the file has
    // to have the look's depth.
    std::visit(
        [&](const auto& samples) {
          pixels.bytes.resize(samples.size() * sizeof samples[0]);
          std::memcpy(pixels.bytes.data(), samples.data(), pixels.bytes.size());
        },
        image.samples);
    frames.push_back(std::move(pixels));
  }
  std::filesystem::remove_all(folder);
  return frames;
}

// A Source with alpha below 1 in each state a host may say it is in: the effect sees straight
// colour (a premultiplied Source divided out, transparent black where alpha is 0), the Output is
// declared in the Source's state (straight for an opaque one) and holds spumora-render's frame in
// that state: at float the values its EXR holds, at 8 and 16 bits premultiplied and rounded.
TEST_F(BundleTest, TheOutputIsHandedBackInTheSourcesStateAndDeclaredSo) {
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  // Three depths by three states make nine rounds, each with its own instance and its own input
  // file, all on one host.
  for (const Sample sample : {Sample::kU8, Sample::kU16, Sample::kF32}) {
    for (const char* state : {kPremultiplied, kStraight, kOpaque}) {
      const bool multiplied = std::string(state) == kPremultiplied;
      const std::string what = std::string(ofx_test::DepthName(sample)) + " " + state;
      const Pixels straight = CardWithAlpha(sample);
      const Pixels given = multiplied ? Premultiplied(straight) : straight;
      // Few bubbles, so that their soft edges lie over a clear field.
      const Look look{"alpha", sample, "25", 25, {{"bubble_amount", {{0, 40}}}}};
      // For a premultiplied Source the renderer gets what dividing it out gives, and not the card
      // it was made from. At 8 bits the two differ where alpha is low: 200 at alpha 1 is
      // premultiplied to 1 and comes back as 255. The bundle only sees the premultiplied image, so
      // the renderer must start from the same loss.
      const std::string input = WriteInput(multiplied ? Straightened(given) : straight, "alpha");
      std::vector<Pixels> expected = Reference(look, 3, "", input);
      if (multiplied) {
        // The renderer's raw frames are straight, so they are multiplied here with the documented
        // rounding before they are compared with the bundle's Output.
        for (Pixels& frame : expected) frame = Premultiplied(frame);
      }
      const std::vector<Pixels> over = ReferenceOver(look, 3, input, "#204060");
      std::filesystem::remove(input);
      const auto instance = InstanceFor(*host, look);
      // The state is set before the declaration is read and before a frame is rendered, since both
      // depend on it.
      EXPECT_EQ(instance->SetSourcePremultiplication(state), kOfxStatOK) << what;
      const std::string declared = instance->output_premultiplication();
      EXPECT_EQ(declared, multiplied ? kPremultiplied : kStraight) << what;
      const std::vector<Pixels> frames = Render(*instance, look, {0, 1, 2}, given);
      ExpectSame(frames, expected, what);
      // What a host shows: the Output over a colour as declared, against spumora-render's
      // --background; the other reading is far off, so the declaration is what is tested.
      const double tolerance = sample == Sample::kF32 ? 1e-5 : 2.5 / FullOf(sample);
      // The same colour as "#204060" above: hexadecimal 20, 40 and 60 are 32, 64 and 96. Change
      // one and the other has to follow.
      const std::array<double, 3> background{32 / 255.0, 64 / 255.0, 96 / 255.0};
      for (size_t f = 0; f < frames.size() && f < over.size(); ++f) {
        const auto error = [&](const std::string& reading) {
          const std::vector<double> shown = ofx_test::CompositeOver(frames[f], reading, background);
          double worst = 0;
          for (size_t i = 0; i < shown.size(); ++i) {
            // `shown` has three values for each pixel and the renderer's frame has four. Value 7
            // is pixel 2, colour 1, and so sample 2 * 4 + 1 = 9 of the frame.
            const double e = std::fabs(shown[i] - ofx_test::UnitSample(over[f], i / 3 * 4 + i % 3));
            worst = std::max(worst, e);
          }
          return worst;
        };
        EXPECT_LE(error(declared), tolerance) << what << ": frame " << f << " over a colour";
        // Read in the other state, the frame must be clearly wrong. Without this a frame with
        // hardly any soft edge would pass under either declaration.
        EXPECT_GT(error(multiplied ? kStraight : kPremultiplied), 10 * tolerance)
            << what << ": frame " << f << " reads alike either way";
      }
    }
  }
  EXPECT_EQ(host->Messages(), std::vector<std::string>{});
}

// MLT's host loads and describes again for every frame's fresh instance, on its render threads:
// renders beside it go on with the suites they have and give the same frames, and describing
// again into a descriptor already described succeeds.
TEST_F(BundleTest, LoadAndDescribeRepeatedBesideRendersOnThreadsAreHarmless) {
  const std::vector<Pixels> expected = Reference(kAnimated, 4);
  const Pixels source = ofx_test::CardPixels(kWidth, kHeight, Sample::kU8);
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  const auto instance = InstanceFor(*host, kAnimated);
  std::atomic<bool> rendering{true};
  std::atomic<int> loads{0}, refused{0};
  std::thread loader([&] {
    // Runs on until the renderers are done, but at least 50 times, so that the repeated loads are
    // tested even if the frames are finished early.
    while (rendering.load() || loads.load() < 50) {
      // Refusals are counted and checked once at the end, which gives one failure with the total
      // instead of one for each load.
      refused += host->LoadAndDescribeAgain() != kOfxStatOK;
      ++loads;
    }
  });
  std::vector<std::thread> renderers;
  for (int t = 0; t < 3; ++t) {
    renderers.emplace_back([&, t] {
      for (int round = 0; round < 12; ++round) {
        std::vector<Pixels> frames(4);
        for (int i = 0; i < 4; ++i) {
          // Each round covers all four frames, starting at another one for each thread and round.
          // Thread 1 in round 2 goes 3, 0, 1, 2. The one instance is thus asked for different
          // frames at the same time and in changing order.
          const int f = (i + t + round) % 4;
          ofx_test::Instance::RenderRequest request;
          request.source = &source;
          request.time = f;
          EXPECT_EQ(instance->Render(request, frames[size_t(f)]), kOfxStatOK);
        }
        ExpectSame(frames, expected, "thread " + std::to_string(t));
      }
    });
  }
  for (std::thread& renderer : renderers) renderer.join();
  // The flag may fall only after the renderers are joined, so that loads go on beside them to the
  // end, and it must fall before the loader is joined, which would otherwise wait for ever.
  rendering = false;
  loader.join();
  EXPECT_EQ(refused.load(), 0) << "of " << loads.load() << " loads and descriptions";
  EXPECT_EQ(host->Messages(), std::vector<std::string>{});
}

// ---- a hostile host ----

using Tamper =
    std::function<void(ofx_test::PropertySet&, ofx_test::PropertySet&, ofx_test::PropertySet&)>;

int RowBytesOf(const ofx_test::PropertySet& image) {
  return image.Find("OfxImagePropRowBytes")->ints.at(0);
}

// One odd thing and the word its refusal must contain. The cases fill it by position, so the order
// of the members counts. `tamper` is for oddities in the images or render arguments, `odd_param`
// for a parameter's value; a null `odd_param` leaves the parameters at their defaults.
struct HostileCase {
  const char* what;
  const char* said;  // what the message must say
  double time = 2;
  Tamper tamper;
  const char* odd_param = nullptr;  // given odd_value
  Sample sample = Sample::kU8;
  double odd_value = INT32_MAX;
};

// Odd images and odd numbers are refused in words before a pixel is touched or a number is
// computed on: the render fails, the Output keeps the host's bytes, and the message names what
// was wrong (run under AddressSanitizer and UBSan too).
TEST_F(BundleTest, OddImagesAndNumbersAreRefusedBeforeAnyPixelIsTouched) {
  const int row = kWidth * 4;
  // Makes a change to the row bytes of one of the two images. Both arguments are captured by value
  // because the change is kept in the table and used long after this call has returned.
  const auto row_bytes = [](int bytes, bool output) -> Tamper {
    return [bytes, output](ofx_test::PropertySet& source, ofx_test::PropertySet& out,
                           ofx_test::PropertySet&) {
      (output ? out : source).SetInts("OfxImagePropRowBytes", {bytes});
    };
  };
  // Each case spoils one thing and leaves the rest valid, so the message can only be about that. A
  // row takes 64 x 4 = 256 bytes at 8 bits, and one pixel short is 252, with either sign. The time
  // and size of 2147483648 are one above the largest 32-bit integer. The reflection choice is read
  // at frame 40, to go through the frames before it as well.
  const HostileCase cases[] = {
      {"Source rows one pixel short", "row bytes", 2, row_bytes(row - 4, false)},
      {"Output rows one pixel short", "row bytes", 2, row_bytes(row - 4, true)},
      {"Source rows one pixel short, bottom-up", "row bytes", 2, row_bytes(-(row - 4), false)},
      {"row bytes INT_MAX", "row bytes", 2, row_bytes(INT32_MAX, false)},
      {"row bytes -INT_MAX", "row bytes", 2, row_bytes(-INT32_MAX, false)},
      {"bounds INT_MIN to INT_MAX", "bounds", 2,
       [](ofx_test::PropertySet& source, ofx_test::PropertySet&, ofx_test::PropertySet&) {
         source.SetInts("OfxImagePropBounds", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
       }},
      {"Output bounds INT_MIN to INT_MAX", "bounds", 2,
       [](ofx_test::PropertySet&, ofx_test::PropertySet& out, ofx_test::PropertySet&) {
         out.SetInts("OfxImagePropBounds", {INT32_MIN, 0, INT32_MAX, kHeight});
       }},
      {"float data off its samples' alignment", "aligned", 2,
       [](ofx_test::PropertySet& source, ofx_test::PropertySet&, ofx_test::PropertySet&) {
         void* data = source.Find("OfxImagePropData")->pointers.at(0);
         source.SetPointer("OfxImagePropData", static_cast<uint8_t*>(data) + 2);
         source.SetInts("OfxImagePropRowBytes", {RowBytesOf(source)});
       },
       nullptr, Sample::kF32},
      {"render time NaN", "render time", std::nan(""), nullptr},
      {"render time +inf", "render time", HUGE_VAL, nullptr},
      {"render time -inf", "render time", -HUGE_VAL, nullptr},
      {"render time 2^31", "render time", 2147483648.0, nullptr},
      {"render scale 1e-10", "render scale", 2,
       [](ofx_test::PropertySet&, ofx_test::PropertySet&, ofx_test::PropertySet& args) {
         args.SetDoubles("OfxImageEffectPropRenderScale", {1e-10, 1e-10});
       }},
      {"render scale NaN", "render scale", 2,
       [](ofx_test::PropertySet&, ofx_test::PropertySet&, ofx_test::PropertySet& args) {
         args.SetDoubles("OfxImageEffectPropRenderScale", {std::nan(""), 1});
       }},
      {"pixel aspect 1e-10", "pixel aspect", 2,
       [](ofx_test::PropertySet& source, ofx_test::PropertySet&, ofx_test::PropertySet&) {
         source.SetDoubles("OfxImagePropPixelAspectRatio", {1e-10});
       }},
      {"a choice of INT_MAX", "shading_type", 2, nullptr, "shading_type"},
      {"a choice of INT_MAX, integrated from frame 0", "reflection_type", 40, nullptr,
       "reflection_type"},
      {"a number past its range's end", "numbers from", 2, nullptr, "bubble_size", Sample::kU8,
       2147483648.0},
      {"a number below its range's start", "bubble_amount", 2, nullptr, "bubble_amount",
       Sample::kU8, -1},
  };
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  for (const HostileCase& hostile : cases) {
    const Pixels source = ofx_test::CardPixels(kWidth, kHeight, hostile.sample);
    const size_t earlier = host->Messages().size();
    // A new instance for each case, so an odd parameter value does not reach the next one. The
    // host is shared, hence the count of earlier messages.
    ofx_test::Instance instance(*host, host->descriptor());
    if (hostile.odd_param) instance.SetValue(hostile.odd_param, hostile.odd_value);
    ofx_test::Instance::RenderRequest request;
    request.source = &source;
    request.time = hostile.time;
    request.tamper = hostile.tamper;
    Pixels output;
    EXPECT_EQ(instance.Render(request, output), kOfxStatFailed) << hostile.what;
    EXPECT_TRUE(
        std::all_of(output.bytes.begin(), output.bytes.end(), [](uint8_t b) { return b == 0x5A; }))
        << hostile.what << ": the Output was written";
    const std::vector<std::string> messages = host->Messages();
    ASSERT_EQ(messages.size(), earlier + 1) << hostile.what;
    EXPECT_NE(messages.back().find(hostile.said), std::string::npos)
        << hostile.what << ": " << messages.back();
  }
}

// A frame far from 0 integrates the controls from 0, two reads a frame: the host's abort is
// asked as it goes, so an aborted render returns at once (the old bundle read on for 2 x 10^8
// values), and the instance renders again afterwards.
TEST_F(BundleTest, AFarFrameStopsSoonAfterTheHostAborts) {
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  const Pixels source = ofx_test::CardPixels(kWidth, kHeight, Sample::kU8);
  // The second time is the largest a 32-bit integer holds and still a valid one; one more is
  // refused as an odd render time in the test above.
  for (const double far : {1e8, 2147483647.0}) {
    ofx_test::Instance instance(*host, host->descriptor());
    instance.effect().abort = true;
    ofx_test::Instance::RenderRequest request;
    request.source = &source;
    request.time = far;
    Pixels output;
    EXPECT_EQ(instance.Render(request, output), kOfxStatFailed) << far;
    // Reads are summed over all parameters, as it does not matter which control the time is spent
    // on. The limit leaves room for some reads before the abort is noticed, but is far below what
    // summing up to these frames would take.
    uint64_t reads = 0;
    for (const auto& [name, param] : instance.effect().params.params) reads += param->reads;
    EXPECT_LT(reads, 10000u) << "values read at frame " << far << " after the host aborted";
    instance.effect().abort = false;
    request.time = 3;
    EXPECT_EQ(instance.Render(request, output), kOfxStatOK) << "after frame " << far;
  }
  EXPECT_EQ(host->Messages(), std::vector<std::string>{});
}

// Keys edited after frames were rendered: the next frame, on the instance that stood there and
// on a fresh one, integrates the new curve from frame 0 (sums kept from the old keys would pass
// every other test).
TEST_F(BundleTest, KeysEditedAfterFramesWereRenderedReachTheNextFrame) {
  Look edited = kAnimated;
  // Keys differ in frame as well as in value from those of kAnimated, so the sum of the speed is
  // different at frame 6 whichever part of it was kept.
  edited.controls[1].keys = {{0, 3}, {2, -1.5}, {6, 2}};  // Bubble Speed
  const std::vector<Pixels> expected = Reference(edited, 7);
  const Pixels source = ofx_test::CardPixels(kWidth, kHeight, Sample::kU8);
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  const auto warm = InstanceFor(*host, kAnimated);
  // Brings the instance to frame 5, so that frame 6 is the very next one. That is where an
  // instance would be most likely to add one step to a sum it already has.
  Render(*warm, kAnimated, {0, 1, 2, 3, 4, 5}, source);
  warm->SetKeys("bubble_speed", edited.controls[1].keys);
  EXPECT_TRUE(Render(*warm, edited, {6}, source)[6] == expected[6]) << "the warm instance";
  const auto cold = InstanceFor(*host, edited);
  EXPECT_TRUE(Render(*cold, edited, {6}, source)[6] == expected[6]) << "a cold instance";
  EXPECT_EQ(host->Messages(), std::vector<std::string>{});
}

// What other hosts hand the bundle: Fusion's render arguments may give a render scale the images
// do not have (the images' bounds are trusted), Vegas offers Byte and Float and gives no render
// scale at all. Each gives spumora-render's frames.
// A frame large enough that its copies run in row bands on the bundle's own threads (two on two
// cores, three above): spumora-render's bytes, animated and with motion blur, at 8 bits and float.
TEST_F(BundleTest, AFrameCopiedInRowBandsEqualsTheRenderersFrame) {
  // One look at 8 bits without blur and one in float with blur, at 1280 x 720: 3,686,400 bytes a
  // frame for the first and four times that for the second.
  const Look looks[] = {
      kAnimated, Look{"metal32blurbands",
                      Sample::kF32,
                      "25",
                      25,
                      {{"reflection_type", {{0, 1}}, true}, {"bubble_speed", {{0, 2}, {2, -1}}}},
                      180}};
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  for (const Look& look : looks) {
    const Pixels source = ofx_test::CardPixels(1280, 720, look.sample);
    // RendererArguments would ask for a card of 64 x 40, so the large card goes to the renderer as
    // a file. It is removed once the frames have been compared.
    const std::string input = WriteInput(source, look.name);
    const auto instance = InstanceFor(*host, look);
    ExpectSame(Render(*instance, look, {0, 1, 2}, source), Reference(look, 3, "", input),
               look.name + " at 1280 x 720");
    std::filesystem::remove(input);
  }
  EXPECT_EQ(host->Messages(), std::vector<std::string>{});
}

TEST_F(BundleTest, OtherHostsWaysOfGivingAFrameGiveTheRenderersFrames) {
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  // Changes only what the render arguments say about the scale; the images stay as the request
  // made them. With no number the property is removed altogether, and with one both axes get it.
  const auto scale_argument = [](std::optional<double> scale) -> Tamper {
    return [scale](ofx_test::PropertySet&, ofx_test::PropertySet&, ofx_test::PropertySet& args) {
      if (scale) {
        args.SetDoubles(kOfxImageEffectPropRenderScale, {*scale, *scale});
      } else {
        args.props.erase(kOfxImageEffectPropRenderScale);
      }
    };
  };
  // `image_scale` is the scale the host makes its images for, and `tamper` then overrides what the
  // arguments claim. The renderer's options follow the images, since these are to be believed.
  struct Way {
    const char* what;
    Sample sample;
    double image_scale;
    Tamper tamper;
    const char* renderer_options;
  };
  const Way ways[] = {
      {"images at 1/2, the arguments saying 1", Sample::kU8, 0.5, scale_argument(1.0),
       " --resolution half"},
      {"images at 1/2, the arguments saying 1/4", Sample::kF32, 0.5, scale_argument(0.25),
       " --resolution half"},
      {"Byte without a render scale", Sample::kU8, 1.0, scale_argument(std::nullopt), ""},
      {"Float without a render scale", Sample::kF32, 1.0, scale_argument(std::nullopt), ""},
  };
  for (const Way& way : ways) {
    const Look look{"hosts", way.sample, "25", 25, {{"bubble_size", {{0, 6}}}}};
    const auto instance = InstanceFor(*host, look);
    // The card has to be reduced along with the image scale, as in the render scale test above.
    const Pixels source =
        ofx_test::CardPixels(kWidth, kHeight, way.sample, way.image_scale < 1 ? 2 : 1);
    ofx_test::Instance::RenderRequest request;
    request.scale = way.image_scale;
    request.tamper = way.tamper;
    ExpectSame(Render(*instance, look, {0, 1, 2}, source, request),
               Reference(look, 3, way.renderer_options), way.what);
  }
  EXPECT_EQ(host->Messages(), std::vector<std::string>{});
}

// Half floats premultiplied: divided out and multiplied again in float, each Output sample the
// float frame's rounded to half, as a straight half frame is.
TEST_F(BundleTest, PremultipliedHalfFloatsAreTheFloatFramesRoundedToHalf) {
  const Look look{"half", Sample::kF32, "25", 25, {{"bubble_amount", {{0, 40}}}}};
  // Made as the half and float images of the straight test are, but with the colour already
  // multiplied by alpha before it is rounded to half.
  Pixels exact = Premultiplied(CardWithAlpha(Sample::kF32));  // the floats the halves stand for
  Pixels half = exact;
  half.sample = Sample::kF16;
  half.bytes.resize(exact.bytes.size() / 2);
  for (size_t i = 0; i < exact.bytes.size() / 4; ++i) {
    const uint16_t h = spumora::bridge::FloatToHalf(float(SampleAt(exact, i)));
    std::memcpy(half.bytes.data() + 2 * i, &h, 2);
    // The float image is overwritten with the value the half holds, sample by sample, alpha
    // included. Each sample is read before it is replaced and not read again, so changing the
    // image within the loop is harmless.
    PutSample(exact, i, spumora::bridge::HalfToFloat(h));
  }
  const std::unique_ptr<ofx_test::Host> host = LoadedHost();
  const auto float_instance = InstanceFor(*host, look);
  const auto half_instance = InstanceFor(*host, look);
  // Both instances are told the state before they render. If only one knew, it would divide out
  // the alpha and the other would not, and the frames would differ for that reason alone.
  for (const auto& instance : {float_instance.get(), half_instance.get()}) {
    EXPECT_EQ(instance->SetSourcePremultiplication(kPremultiplied), kOfxStatOK);
    EXPECT_EQ(instance->output_premultiplication(), kPremultiplied);
  }
  const Pixels floats = Render(*float_instance, look, {2}, exact)[2];
  const Pixels halves = Render(*half_instance, look, {2}, half)[2];
  ASSERT_EQ(halves.bytes.size(), half.bytes.size());
  size_t differing = 0;
  for (size_t i = 0; i < halves.bytes.size() / 2; ++i) {
    uint16_t h;
    std::memcpy(&h, halves.bytes.data() + 2 * i, 2);
    // The expected half is the float frame's sample, already multiplied again, rounded once.
    // Rounding before the multiplication as well would shift some samples by a step and be counted
    // here.
    differing += h != spumora::bridge::FloatToHalf(float(SampleAt(floats, i)));
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(host->Messages(), std::vector<std::string>{});
}

}  // namespace
