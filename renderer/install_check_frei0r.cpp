// --check-install for the frei0r filter and Kdenlive's description of it: the filter is loaded as
// ffmpeg, MLT and GStreamer load it and renders a frame of the card, which must be the bytes this
// renderer's module renders; the description must name the filter and this release.
#ifndef _WIN32

#include <frei0r.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "minihost/module.h"
#include "minihost/module_library.h"
#include "renderer/install_check.h"

namespace install_check {
namespace {

namespace fs = std::filesystem;

// Packed RGBA pixels, one uint32_t each, as frei0r passes them.
using Frame = std::vector<uint32_t>;

// frei0r wants sizes in multiples of 8.
constexpr int32_t kWidth = 64, kHeight = 40;

// The entry points looked up in the filter. Find casts raw addresses to these types with no check
// of the signature, so each must match the declaration in frei0r.h.
struct Frei0rCalls {
  int (*init)() = nullptr;
  void (*deinit)() = nullptr;
  void (*get_plugin_info)(f0r_plugin_info_t*) = nullptr;
  f0r_instance_t (*construct)(unsigned, unsigned) = nullptr;
  void (*destruct)(f0r_instance_t) = nullptr;
  void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*) = nullptr;
};

// `Function` is deduced from the field passed in, which sets the type of the cast. Names not found
// are gathered in `missing`, such as "f0r_init, f0r_update", so that one message can list them
// together.
template <class Function>
void Find(void* library, const char* name, Function& function, std::string& missing) {
  function =
      reinterpret_cast<Function>(reinterpret_cast<void*>(minihost::FindEntryPoint(library, name)));
  if (!function) missing += (missing.empty() ? "" : ", ") + std::string(name);
}

// Copying the bytes unchanged keeps R, G, B, A in memory order on any byte order, where building
// words by shifts would not. The length must be a multiple of 4: 64 x 40 pixels are 10240 bytes
// and become 2560 words.
Frame FrameOf(const std::vector<uint8_t>& bytes) {
  Frame frame(bytes.size() / 4);
  std::memcpy(frame.data(), bytes.data(), bytes.size());
  return frame;
}

// The card, and frame 0 of it through this renderer's module: what any copy of the filter must
// render from the same card.
struct Reference {
  Frame card;
  // Empty when `failure` is set.
  Frame frame;
  std::string failure;  // why there is no frame to compare with
};

Reference RenderReference(minihost::Host& host) {
  const ReferenceFrame rendered = RenderReferenceFrame(host, kWidth, kHeight);
  return {FrameOf(rendered.card), FrameOf(rendered.frame), rendered.failure};
}

// `a` sets the length of the loop, so `b` must be at least as long.
size_t DifferingPixels(const Frame& a, const Frame& b) {
  size_t count = 0;
  for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
  return count;
}

// A copy that is there but does not work. `present` stays true because a host would stop at this
// copy and not go on to a later folder.
Finding Problem(const std::string& what) { return {true, false, what}; }

// Returns an empty string when the frame matches, otherwise the reason. It needs all the entry
// points to be found and the size and colour model to be those of the reference.
std::string RenderedFrameProblem(const Frei0rCalls& calls, const Reference& reference) {
  // With no reference frame there is nothing to compare, so the copy cannot be confirmed and the
  // filter is not started.
  if (!reference.failure.empty()) return reference.failure;
  calls.init();
  f0r_instance_t instance = calls.construct(unsigned(kWidth), unsigned(kHeight));
  if (!instance) {
    // A successful init is paired with deinit on this path too; there is no instance to destruct.
    calls.deinit();
    return "f0r_construct gave no instance";
  }
  // Sized from the reference, which keeps the output buffer and the comparison at the same 2560
  // pixels.
  Frame frame(reference.frame.size());
  calls.update(instance, 0.0, reference.card.data(), frame.data());
  calls.destruct(instance);
  calls.deinit();
  const size_t differing = DifferingPixels(frame, reference.frame);
  if (differing == 0) return "";
  return "its frame 0 of the card differs from this renderer's in " + std::to_string(differing) +
         " of " + std::to_string(frame.size()) + " pixels (another release, or a damaged copy)";
}

// Goes from the cheapest question to the dearest: does it load, has it the entry points, is it the
// right kind of filter, is it this release, does it render the same frame. The first failure ends
// the inspection and gives the message.
Finding InspectFilter(const fs::path& file, const Expected& expected, const Reference& reference) {
  void* library = nullptr;
  try {
    library = minihost::OpenLibrary(file.string());
  } catch (const minihost::ModuleError& error) {
    return Problem("spumora.so does not load: " + std::string(error.what()));
  }
  // Left loaded: hosts keep a filter loaded too, and the program ends soon.
  Frei0rCalls calls;
  std::string missing;
  Find(library, "f0r_init", calls.init, missing);
  Find(library, "f0r_deinit", calls.deinit, missing);
  Find(library, "f0r_get_plugin_info", calls.get_plugin_info, missing);
  Find(library, "f0r_construct", calls.construct, missing);
  Find(library, "f0r_destruct", calls.destruct, missing);
  Find(library, "f0r_update", calls.update, missing);
  // This must come before the first call through `calls`, as a name not found leaves a null
  // pointer there.
  if (!missing.empty())
    return Problem("spumora.so loads but is not a frei0r filter: no " + missing);
  f0r_plugin_info_t info{};
  calls.get_plugin_info(&info);
  // The reference card is RGBA bytes for a filter with one input, so another type or colour model
  // could not be compared with it.
  if (info.plugin_type != F0R_PLUGIN_TYPE_FILTER || info.color_model != F0R_COLOR_MODEL_RGBA8888)
    return Problem("spumora.so loads but is not an RGBA8888 filter");
  const std::string version =
      std::to_string(info.major_version) + "." + std::to_string(info.minor_version);
  // Checked before rendering, so that a copy of another release is reported by its number and not
  // as a count of differing pixels.
  if (unsigned(info.major_version) != expected.major ||
      unsigned(info.minor_version) != expected.minor) {
    return Problem("spumora.so is release " + version + ", this renderer " +
                   std::to_string(expected.major) + "." + std::to_string(expected.minor) +
                   ": the frames may differ; install one release of both");
  }
  if (const std::string problem = RenderedFrameProblem(calls, reference); !problem.empty())
    return Problem("spumora.so " + version + " loads, but " + problem);
  return {true, true,
          "works: spumora.so " + version + " loads and renders this renderer's frame to the byte"};
}

// A missing folder or file gives `present` false, which lets the host's search go on to its next
// folder. The error_code overloads turn a failed query into the same answer instead of an
// exception.
Finding InspectFilterFolder(const std::string& folder, const Expected& expected,
                            const Reference& reference) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return {false, false, "no such folder"};
  const fs::path file = fs::path(folder) / "spumora.so";
  if (!fs::exists(file, error)) return {false, false, "no spumora.so"};
  return InspectFilter(file, expected, reference);
}

// Searches the text and does not parse the XML, so the attributes must be written exactly as here,
// with double quotes and no spaces around the equals sign.
Finding InspectDescription(const std::string& folder, const Expected& expected) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return {false, false, "no such folder"};
  const fs::path file = fs::path(folder) / "frei0r_spumora.xml";
  if (!fs::exists(file, error)) return {false, false, "no frei0r_spumora.xml"};
  std::ifstream stream(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(stream)), {});
  // A file that does not open leaves the stream failed and the text empty; without this test it
  // would be reported as describing the wrong filter.
  if (!stream.good() && !stream.eof()) return Problem("frei0r_spumora.xml cannot be read");
  if (text.find("tag=\"frei0r.spumora\"") == std::string::npos)
    return Problem("frei0r_spumora.xml does not describe the filter frei0r.spumora");
  if (text.find("</effect>") == std::string::npos)
    return Problem("frei0r_spumora.xml is cut short (no </effect>)");
  // The closing quote is part of the search text, so for release 1.4 a description marked 1.40
  // does not match.
  const std::string version =
      "version=\"" + std::to_string(expected.major) + "." + std::to_string(expected.minor) + "\"";
  if (text.find(version) == std::string::npos)
    return Problem("frei0r_spumora.xml is not this release's (no " + version + ")");
  return {true, true, "works: frei0r_spumora.xml describes frei0r.spumora, this release"};
}

}  // namespace

bool CheckFrei0rFilters(const std::vector<SearchOrder>& orders, const Expected& expected,
                        minihost::Host& reference_host, std::ostream& out) {
  // Rendered once, before any folder is inspected, and shared by all the inspections. The lambda
  // may hold it by reference because ReportFrontEnd calls it only before returning.
  const Reference reference = RenderReference(reference_host);
  return ReportFrontEnd(
      "frei0r filter (ffmpeg; MLT, under melt, Kdenlive and Shotcut; GStreamer)", orders,
      [&](const std::string& folder) { return InspectFilterFolder(folder, expected, reference); },
      "install the package, or copy spumora.so into ~/.frei0r-1/lib (or name its folder in "
      "FREI0R_PATH)",
      out);
}

// Takes no reference host, since a description is only read and nothing is rendered.
bool CheckKdenliveDescriptions(const std::vector<SearchOrder>& orders, const Expected& expected,
                               std::ostream& out) {
  return ReportFrontEnd(
      "Kdenlive's description of the filter", orders,
      [&](const std::string& folder) { return InspectDescription(folder, expected); },
      "install the package, or copy frei0r_spumora.xml into ~/.local/share/kdenlive/effects", out);
}

}  // namespace install_check

#endif
