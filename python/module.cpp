// spumora._spumora: the compiled half of the Python module. It checks the arrays it is handed
// (the pure-Python layer in spumora/ checks the controls and makes the output arrays) and renders
// with the GIL released; everything about the effect comes from bridge/ and the stand-in host.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "bridge/controls.h"
#include "bridge/frame_time.h"
#include "python/effect_core.h"

namespace py = pybind11;

namespace spumora::python {
namespace {

// The view points into the array's own memory and owns nothing, so it is good only while that
// array lives. The sides are kept in numpy's signed size type as well.
struct ArrayLayout {
  bridge::PixelView view;
  py::ssize_t height = 0;
  py::ssize_t width = 0;
};

// Follows Python's way of printing a tuple: a one-dimensional shape keeps its trailing comma, as
// in (5,), while three dimensions give (30, 40, 4).
std::string ShapeText(const py::array& array) {
  std::string text = "(";
  for (py::ssize_t i = 0; i < array.ndim(); ++i)
    text += (i ? ", " : "") + std::to_string(array.shape(i));
  return text + (array.ndim() == 1 ? ",)" : ")");
}

// Goes through Python's str(), so that messages name the dtype as numpy prints it.
std::string DtypeText(const py::array& array) {
  return py::str(static_cast<py::handle>(array.dtype())).cast<std::string>();
}

// The dtypes are compared by identity: numpy keeps one descriptor object for each built-in type in
// native byte order. A byte-swapped float32 is a different object, so it falls through to the
// error instead of being read with its bytes the wrong way round.
bridge::SampleType SampleOf(const py::array& array, const char* what) {
  const py::dtype dtype = array.dtype();
  if (dtype.is(py::dtype::of<uint8_t>())) return bridge::SampleType::kU8;
  if (dtype.is(py::dtype::of<uint16_t>())) return bridge::SampleType::kU16;
  if (dtype.is(py::dtype::of<float>())) return bridge::SampleType::kF32;
  const std::string name = DtypeText(array);
  throw py::value_error(std::string(what) + " has dtype " + name +
                        "; accepted: uint8, uint16 (0 to 65535) or float32 (1.0 is full), in the "
                        "machine's byte order");
}

// The view of an H x W x 4 (RGBA) or H x W x 3 (RGB) C-contiguous array, or ValueError naming
// what is wrong and what is accepted.
ArrayLayout LayoutOf(const py::array& array, const char* what) {
  // The number of dimensions is tested first, because asking for shape(2) of a flatter array would
  // raise an index error in place of this message.
  if (array.ndim() != 3 || (array.shape(2) != 3 && array.shape(2) != 4)) {
    throw py::value_error(std::string(what) + " has shape " + ShapeText(array) +
                          "; accepted: height x width x 4 (RGBA) or height x width x 3 (RGB)");
  }
  const bridge::SampleType sample = SampleOf(array, what);
  // A view has a stride for rows but none for samples, so the samples within a row must lie side
  // by side; CheckFinite walks them that way.
  if (!(array.flags() & py::array::c_style)) {
    throw py::value_error(std::string(what) +
                          " is not C-contiguous (a slice or a transpose?); pass "
                          "numpy.ascontiguousarray(...) of it");
  }
  // numpy allows sides of 0 and counts such arrays as contiguous, so they do reach this test.
  if (array.shape(0) < 1 || array.shape(1) < 1) {
    throw py::value_error(std::string(what) + " has shape " + ShapeText(array) +
                          ", which holds no pixel; accepted: at least 1 x 1");
  }
  // The sides become int32_t in the view below; testing them here keeps those casts from wrapping.
  constexpr py::ssize_t kLargest = std::numeric_limits<int32_t>::max();
  if (array.shape(0) > kLargest || array.shape(1) > kLargest) {
    throw py::value_error(std::string(what) + " has shape " + ShapeText(array) +
                          ", larger than the effect's images, whose sides reach 2147483647");
  }
  const minihost::Depth depth = bridge::DepthOf(sample);
  // The widest row depends on the depth, so this limit can only be asked for once SampleOf has
  // settled the sample type.
  if (array.shape(1) > minihost::MaxWorldWidth(depth)) {
    throw py::value_error(std::string(what) + " has shape " + ShapeText(array) +
                          ", wider than the effect's images can be at this dtype; accepted: "
                          "at most " +
                          std::to_string(minihost::MaxWorldWidth(depth)) + " columns");
  }
  ArrayLayout layout;
  layout.height = array.shape(0);
  layout.width = array.shape(1);
  // The const is cast away because one view type serves both the image and the output. Render
  // tests that out is writeable before anything is drawn through its view.
  layout.view.top_row = const_cast<void*>(array.data());
  // Counted in bytes, not samples: a float32 RGBA array 10 columns wide has 10 x 4 x 4 = 160.
  layout.view.row_bytes = array.strides(0);
  layout.view.width = int32_t(layout.width);
  layout.view.height = int32_t(layout.height);
  layout.view.sample = sample;
  layout.view.channels = array.shape(2) == 4 ? bridge::Channels::kRgba : bridge::Channels::kRgb;
  return layout;
}

// ValueError naming the first sample that is not a finite number.
void CheckFinite(const bridge::PixelView& view) {
  // Integer samples are finite by nature, so only float images pay for the scan.
  if (view.sample != bridge::SampleType::kF32) return;
  const size_t channels = view.channels == bridge::Channels::kRgba ? 4 : 3;
  for (int32_t y = 0; y < view.height; ++y) {
    const auto* row = reinterpret_cast<const float*>(static_cast<const uint8_t*>(view.top_row) +
                                                     y * view.row_bytes);
    // Here i counts samples along the row, not pixels. In an RGBA row, i = 9 is column 9 / 4 = 2
    // and channel 9 % 4 = 1, green.
    for (size_t i = 0; i < size_t(view.width) * channels; ++i) {
      if (std::isfinite(row[i])) continue;
      static const char* const kChannels[] = {"red", "green", "blue", "alpha"};
      // NaN is tested first: it compares false with 0 and would otherwise be reported as -inf.
      const std::string value = std::isnan(row[i]) ? "nan" : row[i] > 0 ? "inf" : "-inf";
      throw py::value_error("image holds " + value + " at row " + std::to_string(y) + ", column " +
                            std::to_string(i / channels) + " (" + kChannels[i % channels] +
                            "); accepted: finite floats (1.0 is full; values beyond 0 to 1 are "
                            "kept)");
    }
  }
}

// Narrows Python's frame number only after it is known to fit int32_t and to have an effect time
// at this rate. The limit in the message is the largest int32_t divided by the frame step: a step
// of 1001 gives -2145338 to 2145338. The division relies on the step being above 0, which Core's
// constructor checks.
int32_t FrameOf(int64_t frame, const bridge::FrameRate& rate) {
  if (frame < INT32_MIN || frame > INT32_MAX || !bridge::EffectTimeOf(frame, rate)) {
    const int64_t last = INT32_MAX / int64_t{rate.frame_step};
    throw py::value_error("frame " + std::to_string(frame) +
                          " is outside the frames the effect can time at this rate; accepted: " +
                          std::to_string(-last) + " to " + std::to_string(last));
  }
  return int32_t(frame);
}

// Everything that needs Python objects (shapes, dtypes, the writeable flag) is settled first, with
// the GIL held. After that only the two views are used, while the call's arguments keep their
// arrays alive.
void Render(EffectCore& core, int64_t frame_number, const py::array& image, const py::array& out,
            int background_kind, const std::array<int, 3>& colour) {
  const int32_t frame = FrameOf(frame_number, core.rate());
  const ArrayLayout in = LayoutOf(image, "image");
  const ArrayLayout to = LayoutOf(out, "out");
  // The channel counts may differ, so an RGB image can be rendered into an RGBA array; only the
  // sides and the sample type must agree.
  if (to.height != in.height || to.width != in.width || to.view.sample != in.view.sample) {
    // The image's shape is cut at its last comma to leave the channel count open: (30, 40, 4)
    // becomes (30, 40, 3 or 4).
    throw py::value_error("out has shape " + ShapeText(out) + " and dtype " + DtypeText(out) +
                          "; accepted: the image's " +
                          ShapeText(image).substr(0, ShapeText(image).rfind(',')) +
                          ", 3 or 4) and dtype " + DtypeText(image));
  }
  if (!out.writeable()) throw py::value_error("out is read-only; pass an array it can write");
  // The numbers follow the order of BackgroundKind, so the cast below depends on that order and on
  // this range.
  if (background_kind < 0 || background_kind > 2)
    throw py::value_error("background kind is 0, 1 or 2");
  Background background;
  background.kind = BackgroundKind(background_kind);
  // Tested before the narrowing to uint8_t, where 256 would turn into 0. The colour is checked for
  // the other background kinds too.
  for (const int c : colour) {
    if (c < 0 || c > 255) throw py::value_error("a background colour's values are 0 to 255");
  }
  background.colour = {uint8_t(colour[0]), uint8_t(colour[1]), uint8_t(colour[2])};
  // From here to the end no Python object may be touched. If CheckFinite or the core throws, this
  // guard takes the GIL back as the stack unwinds, before pybind11 turns the exception into a
  // Python one.
  py::gil_scoped_release unlocked;
  // Runs before the core, so an image with a NaN or an infinity is refused while out is still as
  // it was.
  CheckFinite(in.view);
  core.Render(frame, in.view, to.view, background);
}

py::list Controls() {
  py::list controls;
  for (const bridge::ControlSpec& linked : bridge::LinkedControls()) {
    py::dict control;
    control["index"] = linked.index;
    control["name"] = linked.name;
    control["key"] = linked.option.substr(2);  // without the "--"
    control["kind"] = linked.kind == bridge::ControlKind::kChoice ? "choice" : "slider";
    control["min"] = linked.valid_min;
    control["max"] = linked.valid_max;
    control["slider_min"] = linked.slider_min;
    control["slider_max"] = linked.slider_max;
    control["default"] = linked.default_value;
    control["decimals"] = linked.decimals;
    control["choices"] = linked.choices;
    // The keys stand in the same order as the choices. They are made with the function that
    // ChoiceOf applies to a caller's text, so both sides are compared in one form.
    std::vector<std::string> keys;
    for (const std::string& choice : linked.choices) keys.push_back(bridge::HyphenatedKey(choice));
    control["choice_keys"] = keys;
    control["integrated"] = linked.integrated;
    controls.append(control);
  }
  return controls;
}

// Indices start at 1 and the list at 0, so index 3 is element 2; this holds only while the list is
// in index order. Testing for below 1 first keeps a negative index from becoming a huge size_t.
const bridge::ControlSpec& SpecOf(int32_t index) {
  const std::vector<bridge::ControlSpec>& linked_controls = bridge::LinkedControls();
  if (index < 1 || size_t(index) > linked_controls.size())
    throw py::index_error("no control has index " + std::to_string(index));
  return linked_controls[size_t(index - 1)];
}

// The choice a text names (its key, in any case, with any separators, or its number), if any.
std::optional<int32_t> ChoiceOf(int32_t index, const std::string& text) {
  // An unknown index raises IndexError through SpecOf, whereas an empty result reaches Python as
  // None.
  return bridge::ParseChoice(bridge::HyphenatedKey(text), SpecOf(index).choices);
}

bool Accepts(int32_t index, double value) { return bridge::Accepts(SpecOf(index), value); }

// A text goes to the parser as written, so '30000/1001' keeps its two whole numbers. Anything else
// is first cast to a double, a Fraction included, and the rate is then found from that double.
py::tuple FrameRateOf(const py::object& rate) {
  std::optional<bridge::FrameRate> parsed;
  if (py::isinstance<py::str>(rate)) {
    try {
      parsed = bridge::ParseFrameRate(rate.cast<std::string>());
    } catch (const bridge::FrameRateError& error) {
      throw py::value_error("fps '" + error.value + "' " + error.problem);
    }
  } else {
    const double fps = rate.cast<double>();
    parsed = bridge::RateOfFramesPerSecond(fps);
    if (!parsed) {
      throw py::value_error("fps " + std::string(py::repr(rate)) +
                            " is not a frame rate; accepted: above 0, such as 25, 23.976, 29.97, "
                            "'30000/1001' or fractions.Fraction(30000, 1001)");
    }
  }
  // The rate is time_scale / frame_step frames a second, in the order Core's constructor takes the
  // two.
  return py::make_tuple(parsed->time_scale, parsed->frame_step);
}

}  // namespace
}  // namespace spumora::python

// The name here must match the extension's file name, since Python looks up the start function by
// it.
PYBIND11_MODULE(_spumora, m) {
  using namespace spumora::python;
  m.doc() = "The compiled half of spumora: use the spumora package, not this module.";
  m.attr("__version__") = SPUMORA_VERSION;
  m.attr("MAX_SHUTTER_DEGREES") = spumora::bridge::kMaxShutterDegrees;
  // Made a subclass of RuntimeError, so callers can catch the effect's refusals alone or along
  // with other runtime errors.
  py::register_exception<EffectError>(m, "EffectError", PyExc_RuntimeError);

  m.def("controls", &Controls, "The effect's controls as it registers them.");
  m.def("choice", &ChoiceOf, py::arg("index"), py::arg("text"),
        "The number of the choice a text names, or None.");
  m.def("accepts", &Accepts, py::arg("index"), py::arg("value"),
        "Whether the control takes the value as it is.");
  m.def("frame_rate", &FrameRateOf, py::arg("fps"),
        "(time_scale, frame_step) of a rate: a number or a text such as '30000/1001'.");

  py::class_<EffectCore>(m, "Core")
      .def(
          py::init([](uint32_t time_scale, int32_t frame_step,
                      const std::vector<std::pair<int32_t, std::vector<std::pair<double, double>>>>&
                          controls,
                      double shutter_degrees) {
            EffectSettings settings;
            settings.rate = {time_scale, frame_step};
            // A step of 0 would divide by zero in FrameOf, so it is refused before a core exists.
            if (time_scale == 0 || frame_step <= 0)
              throw py::value_error("a frame rate's time scale and step are above 0");
            // Each entry is an index with its (frame, value) pairs: (2, [(0, 1), (30, 6)]) gives
            // control 2 a key at frame 0 and one at frame 30. The pairs keep the order given, and
            // ControlKeys needs increasing frames, so the caller must pass them sorted.
            for (const auto& [index, keys] : controls) {
              ControlKeys control{index, {}};
              for (const auto& [frame, value] : keys) control.keys.push_back({frame, value});
              settings.controls.push_back(std::move(control));
            }
            settings.shutter_degrees = shutter_degrees;
            // EffectCore cannot be copied, so it is built in place and Python's object takes over
            // the pointer.
            return std::make_unique<EffectCore>(std::move(settings));
          }),
          py::arg("time_scale"), py::arg("frame_step"), py::arg("controls"),
          py::arg("shutter_degrees"))
      .def("render", &Render, py::arg("frame"), py::arg("image").noconvert(),
           py::arg("out").noconvert(), py::arg("background_kind"), py::arg("colour"))
      .def_property_readonly("instances", &EffectCore::instances);
}
