// A small, strict OpenFX host for the bundle's tests and spumora-render --check-install, written
// from the programming reference: it loads a bundle from its path, answers the property, image
// effect, parameter and message suites, and runs the actions a host runs. It refuses, and reports
// among its messages, a property name it does not know and a value outside a published set; it
// labels the Output images with the premultiplication the bundle declared. Images are laid out as
// a test asks (bounds offset from the origin, rows bottom-up or top-down, padded rows); parameters
// are constants or keyframed curves, linear between keys and held outside them. Suites and image
// properties can be withheld, to see the bundle refuse cleanly.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ofx_reference.h"

namespace ofx_test {

// The interface as this host spells it (ofx_reference.h), never as the bundle does.
using namespace ofxref;  // NOLINT(google-build-using-namespace)

struct Property {
  enum class Type { kInt, kDouble, kString, kPointer } type = Type::kInt;
  std::vector<int> ints;
  std::vector<double> doubles;
  std::vector<std::string> strings;
  std::vector<void*> pointers;
  int Dimension() const;
};

class PropertySet {
 public:
  virtual ~PropertySet() = default;
  OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }
  static PropertySet* Of(OfxPropertySetHandle handle) {
    return reinterpret_cast<PropertySet*>(handle);
  }
  std::map<std::string, Property> props;
  std::mutex mutex;  // renders on several threads read the instance's set at once

  void SetInts(const std::string& name, std::vector<int> values);
  void SetDoubles(const std::string& name, std::vector<double> values);
  void SetStrings(const std::string& name, std::vector<std::string> values);
  void SetPointer(const std::string& name, void* value);
  const Property* Find(const std::string& name) const;
};

enum class Sample { kU8, kU16, kF32, kF16 };
size_t SampleBytes(Sample sample);
const char* DepthName(Sample sample);

// Pixels as tests hold them: packed RGBA rows, top row first.
struct Pixels {
  int width = 0;
  int height = 0;
  Sample sample = Sample::kU8;
  std::vector<uint8_t> bytes;
  bool operator==(const Pixels& other) const = default;
};

// One sample of `pixels` (packed RGBA, sample index) in units of full.
double UnitSample(const Pixels& pixels, size_t index);

// What a host shows of an Output: its pixels laid over an opaque colour (each channel 0 to 1)
// as `premultiplication`, the state the bundle declared, says to read them; RGB in units of 1,
// three a pixel, top row first. Alpha counts from 0 to 1 however far a float strays.
std::vector<double> CompositeOver(const Pixels& output, const std::string& premultiplication,
                                  const std::array<double, 3>& background);

// How the host lays an image out in memory and where its bounds stand.
struct ImageLayout {
  int x1 = 0;  // the bounds' bottom-left corner
  int y1 = 0;
  bool top_down = false;  // rows stored top row first: negative row bytes
  int row_padding = 0;    // bytes after each row
  double pixel_aspect = 1.0;
};

struct HostOptions {
  std::set<std::string> withheld_suites;
  std::set<std::string> withheld_image_properties;
};

struct Param : PropertySet {
  std::string type;
  std::string name;
  double value = 0.0;
  std::vector<std::pair<double, double>> keys;  // (time, value), sorted
  bool refuse_reads = false;                    // reads at a time fail, as a broken host's may
  std::atomic<uint64_t> reads{0};               // values read at a time
  double At(double time) const;
};

struct ParamSet : PropertySet {
  std::map<std::string, std::unique_ptr<Param>> params;
  std::vector<std::string> order;
};

struct Clip : PropertySet {
  std::string name;
};

struct Effect : PropertySet {
  bool descriptor = true;
  std::map<std::string, std::unique_ptr<Clip>> clips;
  ParamSet params;
  std::atomic<bool> abort{false};
};

class Bundle {
 public:
  // Loads Contents/<this platform>/<name>.ofx of the bundle folder; empty `error` on success.
  Bundle(const std::string& bundle_path, std::string& error);
  ~Bundle();
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;
  OfxPlugin* plugin() const { return plugin_; }
  int count() const { return count_; }

 private:
  void* library_ = nullptr;
  OfxPlugin* plugin_ = nullptr;
  int count_ = 0;
};

class Host;

class Instance {
 public:
  Instance(Host& host, const Effect& descriptor);
  ~Instance();
  OfxStatus created() const { return created_; }
  Effect& effect() { return effect_; }
  OfxImageEffectHandle handle() { return reinterpret_cast<OfxImageEffectHandle>(&effect_); }

  void SetValue(const std::string& param, double value);
  void SetKeys(const std::string& param, std::vector<std::pair<double, double>> keys);
  void SetFrameRate(double fps);
  // The Source clip's premultiplication (straight unless set), which its images carry; the
  // bundle's clip preferences are asked again, and the Output images carry what they declare.
  OfxStatus SetSourcePremultiplication(const std::string& state);
  const std::string& output_premultiplication() const { return output_premultiplication_; }

  struct RenderRequest {
    double time = 0;
    const Pixels* source = nullptr;
    ImageLayout layout;
    double scale = 1.0;
    bool draft = false;
    // The Output image's bounds (x1 y1 x2 y2) when they are not the Source's, laid out as the
    // Source is, and the render window when it is not the whole Output.
    std::optional<std::array<int, 4>> output_bounds;
    std::optional<std::array<int, 4>> window;
    // A hostile host's last word: changes the images' properties and the render's arguments
    // once they are laid out (the pixels stay where they were).
    std::function<void(PropertySet& source, PropertySet& output, PropertySet& arguments)> tamper;
  };

  OfxStatus ClipPreferences(PropertySet& out);
  OfxStatus RegionsOfInterest(const RenderRequest& request, PropertySet& out);
  OfxStatus BeginSequence(double first, double last);
  OfxStatus EndSequence(double first, double last);
  // Renders into `output` (RGBA in the source's sample, the Output's size), which keeps what it
  // held where the bundle wrote nothing; an `output` of another size starts as 0x5A bytes.
  OfxStatus Render(const RenderRequest& request, Pixels& output);

  // The images and arguments of renders of one source, laid out once, as a host's own buffers
  // are: for timing the render action alone. Run renders frame `time` into the held output.
  struct Prepared;
  struct PreparedDeleter {
    void operator()(Prepared* prepared) const;
  };
  using PreparedRender = std::unique_ptr<Prepared, PreparedDeleter>;
  PreparedRender Prepare(const RenderRequest& request);
  OfxStatus Run(Prepared& prepared, double time);

 private:
  friend struct HostSuitesImpl;
  Host& host_;
  Effect effect_;
  OfxStatus created_ = kOfxStatFailed;
  std::string source_premultiplication_;
  std::string output_premultiplication_;
};

class Host {
 public:
  explicit Host(HostOptions options = {});
  ~Host();
  OfxHost* record() { return &record_; }

  // setHost, then the load action.
  OfxStatus Load(OfxPlugin* plugin);
  // Describe and describe-in-context (the filter context).
  OfxStatus Describe();
  // What MLT's host does for every frame's fresh instance, on its render threads: setHost and
  // load again, then describe and describe-in-context twice into a fresh descriptor, thrown away.
  OfxStatus LoadAndDescribeAgain();
  OfxStatus Unload();
  OfxPlugin* plugin() const { return plugin_; }
  Effect& descriptor() { return descriptor_; }
  std::vector<std::string> Messages();
  void AddMessage(const std::string& text);
  const HostOptions& options() const { return options_; }

  OfxStatus Call(const char* action, const void* handle, PropertySet* in_args,
                 PropertySet* out_args);

 private:
  HostOptions options_;
  OfxHost record_{};
  PropertySet host_props_;
  OfxPlugin* plugin_ = nullptr;
  Effect descriptor_;
  std::mutex messages_mutex_;
  std::vector<std::string> messages_;
};

}  // namespace ofx_test
