// libFuzzer target: the OpenFX bundle's entry, linked in, driven by the strict test host of
// tests/ofx/host: loaded and described once, then per input an instance created, its parameters,
// frame rate and Source premultiplication set, the clip preferences and regions of interest
// asked, and one or two frames rendered, with the render's arguments and the images' properties
// taken from the bytes. Beside honest layouts (offset bounds, bottom-up or top-down rows, padded
// rows, a smaller or larger Output, any render window), the host may tell lies the bundle can
// see through: rows shorter than the image, bounds whose size overflows, no data, unpublished
// depths and components. It never tells one no plug-in could catch (more rows than it holds).
// Beyond the sanitizers, an input fails when the test host reports the bundle's misuse of it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ofx_test_host.h"

extern "C" ofxref::OfxPlugin* OfxGetPlugin(int nth);  // the bundle's own, linked in

namespace {

using ofx_test::Instance;
using ofx_test::Pixels;
using ofx_test::PropertySet;
using ofx_test::Sample;

constexpr int kLargestSide = 12;
// A render farther than this from frame 0 is stopped by the host's abort, as a user stops one:
// it must end promptly rather than integrate to its frame.
constexpr double kFarTime = 200.0;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "ofx_fuzz: %s\n", what.c_str());
  std::abort();
}

ofx_test::Host& TheHost() {
  static ofx_test::Host* const host = [] {
    auto* loaded = new ofx_test::Host();
    if (loaded->Load(OfxGetPlugin(0)) != ofxref::kOfxStatOK) Fail("the bundle did not load");
    if (loaded->Describe() != ofxref::kOfxStatOK) Fail("the bundle did not describe itself");
    return loaded;
  }();
  return *host;
}

template <class T, size_t N>
T Pick(FuzzedDataProvider& data, const std::array<T, N>& values) {
  return values[data.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

const double kNaN = std::nan("");

double OddDouble(FuzzedDataProvider& data) {
  static const std::array<double, 12> kOdd = {0.0,       1.0,          -1.0,          0.5,
                                              1e-10,     1e10,         kNaN,          HUGE_VAL,
                                              -HUGE_VAL, 2147483648.0, -2147483649.0, 1e300};
  return data.ConsumeBool() ? Pick(data, kOdd) : data.ConsumeFloatingPointInRange(-4.0, 4.0);
}

int OddInt(FuzzedDataProvider& data) {
  static const std::array<int, 6> kOdd = {0, 1, -1, INT_MAX, INT_MIN, 1 << 20};
  return data.ConsumeBool() ? Pick(data, kOdd) : data.ConsumeIntegralInRange(-3, 12);
}

// A value for each parameter the bundle defined, or the host's default.
void SetParameters(FuzzedDataProvider& data, Instance& instance) {
  for (const std::string& name : instance.effect().params.order) {
    if (!data.ConsumeBool()) continue;
    const std::string& type = instance.effect().params.params.at(name)->type;
    if (type == ofxref::kOfxParamTypeGroup || type == ofxref::kOfxParamTypePage) continue;
    const bool whole = type == ofxref::kOfxParamTypeChoice ||
                       type == ofxref::kOfxParamTypeInteger || type == ofxref::kOfxParamTypeBoolean;
    instance.SetValue(name, whole ? double(OddInt(data)) : OddDouble(data));
  }
}

Pixels SourcePixels(FuzzedDataProvider& data) {
  static const std::array<Sample, 4> kSamples = {Sample::kU8, Sample::kU16, Sample::kF32,
                                                 Sample::kF16};
  Pixels source;
  source.width = data.ConsumeIntegralInRange(0, kLargestSide);
  source.height = data.ConsumeIntegralInRange(0, kLargestSide);
  source.sample = Pick(data, kSamples);
  source.bytes = data.ConsumeBytes<uint8_t>(size_t(source.width) * size_t(source.height) * 4 *
                                            ofx_test::SampleBytes(source.sample));
  source.bytes.resize(size_t(source.width) * size_t(source.height) * 4 *
                      ofx_test::SampleBytes(source.sample));
  return source;
}

int RowBytesOf(const PropertySet& image) { return image.Find("OfxImagePropRowBytes")->ints.at(0); }

// One change to an image's properties that a careful plug-in notices: rows shorter than the
// image, bounds whose width or height overflows, no data, depths, components and states outside
// the published sets or beside the truth (a deeper depth than the rows hold is a short row).
void TamperImage(FuzzedDataProvider& data, PropertySet& image) {
  static const std::array<const char*, 7> kDepths = {ofxref::kOfxBitDepthByte,
                                                     ofxref::kOfxBitDepthShort,
                                                     ofxref::kOfxBitDepthHalf,
                                                     ofxref::kOfxBitDepthFloat,
                                                     ofxref::kOfxBitDepthNone,
                                                     "OfxBitDepthDouble",
                                                     ""};
  static const std::array<const char*, 5> kComponents = {
      ofxref::kOfxImageComponentRGBA, ofxref::kOfxImageComponentRGB,
      ofxref::kOfxImageComponentAlpha, ofxref::kOfxImageComponentNone, "OfxImageComponentYUVA"};
  static const std::array<const char*, 4> kStates = {
      ofxref::kOfxImageOpaque, ofxref::kOfxImagePreMultiplied, ofxref::kOfxImageUnPreMultiplied,
      "OfxImageAlphaSideways"};
  const std::vector<int> bounds = image.Find("OfxImagePropBounds")->ints;
  const int row = RowBytesOf(image);
  switch (data.ConsumeIntegralInRange(0, 7)) {
    case 0: {  // shorter rows, either way up, or absurd ones
      const int64_t length = std::min<int64_t>(INT_MAX, std::llabs(int64_t(row)));
      const int shorter =
          int(data.ConsumeIntegralInRange<int64_t>(0, std::max<int64_t>(0, length - 1)));
      static const std::array<int, 3> kAbsurd = {INT_MAX, -INT_MAX, INT_MIN};
      image.SetInts("OfxImagePropRowBytes", {data.ConsumeBool()   ? Pick(data, kAbsurd)
                                             : data.ConsumeBool() ? -shorter
                                                                  : shorter});
      break;
    }
    case 1:  // a width that overflows
      image.SetInts("OfxImagePropBounds", {INT_MIN, bounds[1], INT_MAX, bounds[3]});
      break;
    case 2:  // a height that overflows
      image.SetInts("OfxImagePropBounds", {bounds[0], INT_MIN, bounds[2], INT_MAX});
      break;
    case 3:  // corners swapped
      image.SetInts("OfxImagePropBounds", {bounds[2], bounds[3], bounds[0], bounds[1]});
      break;
    case 4:
      image.SetPointer("OfxImagePropData", nullptr);
      break;
    case 5:
      image.SetStrings("OfxImageEffectPropPixelDepth", {Pick(data, kDepths)});
      break;
    case 6:
      image.SetStrings("OfxImageEffectPropComponents", {Pick(data, kComponents)});
      break;
    default:
      if (data.ConsumeBool()) {
        image.SetStrings("OfxImageEffectPropPreMultiplication", {Pick(data, kStates)});
      } else {
        image.SetDoubles("OfxImagePropPixelAspectRatio", {OddDouble(data)});
      }
      break;
  }
}

void TamperArguments(FuzzedDataProvider& data, PropertySet& arguments) {
  static const std::array<const char*, 4> kFields = {"OfxFieldNone", "OfxFieldBoth",
                                                     "OfxFieldLower", "OfxFieldSideways"};
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0:
      arguments.SetDoubles("OfxImageEffectPropRenderScale", {OddDouble(data), OddDouble(data)});
      break;
    case 1:
      arguments.SetStrings("OfxImageEffectPropFieldToRender", {Pick(data, kFields)});
      break;
    case 2:
      arguments.SetInts("OfxImageEffectPropRenderQualityDraft", {OddInt(data)});
      break;
    default:
      arguments.SetInts("OfxImageEffectPropRenderWindow",
                        {OddInt(data), OddInt(data), OddInt(data), OddInt(data)});
      break;
  }
}

// Bounds of the Output within a few pixels of the Source's, never of negative size: the host
// lays them out as it says.
std::array<int, 4> OutputBounds(FuzzedDataProvider& data, const Pixels& source, int x1, int y1) {
  const int ox1 = x1 + data.ConsumeIntegralInRange(-3, 3);
  const int oy1 = y1 + data.ConsumeIntegralInRange(-3, 3);
  const int width = std::max(0, source.width + data.ConsumeIntegralInRange(-3, 3));
  const int height = std::max(0, source.height + data.ConsumeIntegralInRange(-3, 3));
  return {ox1, oy1, ox1 + width, oy1 + height};
}

double RenderTime(FuzzedDataProvider& data) {
  static const std::array<double, 8> kOdd = {kNaN,         HUGE_VAL,      -HUGE_VAL, 2147483648.0,
                                             2147483647.0, -2147483648.0, 1e8,       -1.0};
  if (data.ConsumeBool()) return Pick(data, kOdd);
  return double(data.ConsumeIntegralInRange(0, 40)) + (data.ConsumeBool() ? 0.5 : 0.0);
}

void CheckMessages(ofx_test::Host& host, size_t earlier) {
  const std::vector<std::string> messages = host.Messages();
  for (size_t i = earlier; i < messages.size(); ++i) {
    if (messages[i].rfind("test host:", 0) == 0) Fail(messages[i]);
  }
}

void RenderCase(FuzzedDataProvider& data, ofx_test::Host& host) {
  Instance instance(host, host.descriptor());
  if (instance.created() != ofxref::kOfxStatOK) Fail("an instance was not created");
  static const std::array<double, 7> kRates = {25.0, 24.0, 30000.0 / 1001.0, 0.0, -1.0, 1e9, kNaN};
  if (data.ConsumeBool()) instance.SetFrameRate(Pick(data, kRates));
  static const std::array<const char*, 3> kStates = {
      ofxref::kOfxImageOpaque, ofxref::kOfxImagePreMultiplied, ofxref::kOfxImageUnPreMultiplied};
  if (data.ConsumeBool()) instance.SetSourcePremultiplication(Pick(data, kStates));
  SetParameters(data, instance);

  const Pixels source = SourcePixels(data);
  Instance::RenderRequest request;
  request.source = &source;
  request.time = RenderTime(data);
  request.layout.x1 = data.ConsumeIntegralInRange(-9, 9);
  request.layout.y1 = data.ConsumeIntegralInRange(-9, 9);
  request.layout.top_down = data.ConsumeBool();
  request.layout.row_padding = data.ConsumeIntegralInRange(0, 3) * 4;
  if (data.ConsumeBool()) request.layout.pixel_aspect = OddDouble(data);
  if (data.ConsumeBool()) request.scale = OddDouble(data);
  request.draft = data.ConsumeBool();
  if (data.ConsumeBool())
    request.output_bounds = OutputBounds(data, source, request.layout.x1, request.layout.y1);
  if (data.ConsumeBool())
    request.window = std::array<int, 4>{OddInt(data), OddInt(data), OddInt(data), OddInt(data)};
  const std::vector<uint8_t> lies = data.ConsumeBytes<uint8_t>(data.ConsumeIntegralInRange(0, 3));
  request.tamper = [&lies](PropertySet& source_image, PropertySet& output_image,
                           PropertySet& arguments) {
    FuzzedDataProvider said(lies.data(), lies.size());
    while (said.remaining_bytes() > 0) {
      switch (said.ConsumeIntegralInRange(0, 2)) {
        case 0:
          TamperImage(said, source_image);
          break;
        case 1:
          TamperImage(said, output_image);
          break;
        default:
          TamperArguments(said, arguments);
          break;
      }
    }
  };
  instance.effect().abort = !(std::fabs(request.time) <= kFarTime);

  PropertySet preferences;
  instance.ClipPreferences(preferences);
  PropertySet regions;
  instance.RegionsOfInterest(request, regions);
  Pixels output;
  instance.Render(request, output);
  if (data.ConsumeBool()) {
    request.time += 1.0;
    instance.effect().abort = !(std::fabs(request.time) <= kFarTime);
    instance.Render(request, output);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  ofx_test::Host& host = TheHost();
  const size_t earlier = host.Messages().size();
  FuzzedDataProvider data(bytes, size);
  RenderCase(data, host);
  CheckMessages(host, earlier);
  return 0;
}
