// spumora_ofx_host BUNDLE OUTPUT_FOLDER: loads the bundle as a host does, renders a few frames
// at each depth out of order with animated controls, and writes each frame's RGBA bytes to
// OUTPUT_FOLDER/<bits>_<frame>.rgba. The Linux and Windows builds of this program, each with its
// platform's bundle, must write the same files.
#include <cstdio>
#include <fstream>
#include <string>

#include "card_pixels.h"
#include "ofx_test_host.h"

namespace {

using namespace ofxref;  // the interface as the test host spells it

int Fail(const std::string& what, ofx_test::Host* host = nullptr) {
  std::fprintf(stderr, "spumora_ofx_host: %s\n", what.c_str());
  if (host) {
    for (const std::string& message : host->Messages())
      std::fprintf(stderr, "  %s\n", message.c_str());
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: spumora_ofx_host BUNDLE OUTPUT_FOLDER");
  std::string error;
  ofx_test::Bundle bundle(argv[1], error);
  if (!error.empty()) return Fail(error);
  ofx_test::Host host;
  if (host.Load(bundle.plugin()) != kOfxStatOK) return Fail("the load action failed", &host);
  if (host.Describe() != kOfxStatOK) return Fail("describing failed", &host);

  struct Case {
    ofx_test::Sample sample;
    int bits;
    double reflection;  // 0 liquid, 1 metal
    double shutter;
  };
  const Case cases[] = {{ofx_test::Sample::kU8, 8, 0, 0},
                        {ofx_test::Sample::kU16, 16, 1, 0},
                        {ofx_test::Sample::kF32, 32, 0, 180}};
  for (const Case& c : cases) {
    const ofx_test::Pixels source = ofx_test::CardPixels(48, 32, c.sample);
    ofx_test::Instance instance(host, host.descriptor());
    if (instance.created() != kOfxStatOK) return Fail("creating an instance failed", &host);
    instance.SetKeys("bubble_speed", {{0, 1.0}, {4, 3.5}});
    instance.SetKeys("wobble_frequency", {{0, 2.0}, {4, 0.5}});
    instance.SetValue("bubble_amount", 120);
    instance.SetValue("reflection_type", c.reflection);
    instance.SetValue("shutter_angle", c.shutter);
    for (const int frame : {3, 0, 4, 1}) {
      ofx_test::Pixels output;
      ofx_test::Instance::RenderRequest request;
      request.time = frame;
      request.source = &source;
      if (instance.Render(request, output) != kOfxStatOK)
        return Fail("frame " + std::to_string(frame) + " failed", &host);
      const std::string path = std::string(argv[2]) + "/" + std::to_string(c.bits) + "_" +
                               std::to_string(frame) + ".rgba";
      std::ofstream file(path, std::ios::binary);
      file.write(reinterpret_cast<const char*>(output.bytes.data()),
                 std::streamsize(output.bytes.size()));
      if (!file) return Fail("cannot write " + path);
    }
  }
  return host.Unload() == kOfxStatOK ? 0 : Fail("the unload action failed", &host);
}
