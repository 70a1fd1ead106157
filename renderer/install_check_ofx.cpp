// --check-install for the OpenFX bundle: the folders a host expects around the binary, the binary
// loading, the plug-in record it hands a host, and frame 0 of the card rendered through it by our
// minimal OpenFX host (ofxhost/), which must be the bytes this renderer's module renders. A host
// lists a plug-in only when the binary is Contents/<this system's folder>/Spumora.ofx inside
// Spumora.ofx.bundle.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#endif

#include "minihost/module.h"
#include "minihost/module_library.h"
#include "ofxhost/ofx_test_host.h"
#include "renderer/install_check.h"

namespace install_check {
namespace {

namespace fs = std::filesystem;

// The plug-in record as the OpenFX programming reference lays it out (OfxPlugin in ofxCore.h);
// the two functions are only carried, never called here.
struct OfxPluginRecord {
  const char* plugin_api;
  int api_version;
  const char* plugin_identifier;
  unsigned int plugin_version_major;
  unsigned int plugin_version_minor;
  void (*set_host)(void*);
  int (*main_entry)(const char*, const void*, void*, void*);
};
using GetNumberOfPlugins = int (*)();
using GetPlugin = OfxPluginRecord* (*)(int);

constexpr const char* kBundleName = "Spumora.ofx.bundle";
constexpr const char* kBinaryName = "Spumora.ofx";

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

Finding Problem(const std::string& what) { return {true, false, what}; }

// Where a binary lies in a bundle whose Contents/<arch>/Spumora.ofx is missing, in words.
std::string MisplacedBinary(const fs::path& bundle, const std::string& arch) {
  const std::string expected = "Contents/" + arch + "/" + kBinaryName;
  if (IsFile(bundle / kBinaryName) || IsFile(bundle / "Contents" / kBinaryName)) {
    return std::string(kBundleName) + " is flattened: " + kBinaryName + " is not inside Contents/" +
           arch + "/, where hosts load it from (unpacked without " +
           "its folders?); copy the whole bundle folder as built";
  }
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(bundle / "Contents", error)) {
    if (entry.is_directory(error) && IsFile(entry.path() / kBinaryName)) {
      return std::string(kBundleName) + " holds Contents/" + entry.path().filename().string() +
             "/" + kBinaryName + ", but hosts on this system load " + expected +
             " (the folder of another system, or misspelt)";
    }
  }
  return std::string(kBundleName) + " has no " + expected;
}

std::string VersionText(unsigned major, unsigned minor) {
  return std::to_string(major) + "." + std::to_string(minor);
}

// What the plug-in record says against what a host and this release expect; empty when it fits.
std::string RecordMismatch(const OfxPluginRecord& record, const Expected& expected) {
  const std::string api = record.plugin_api ? record.plugin_api : "";
  const std::string identifier = record.plugin_identifier ? record.plugin_identifier : "";
  if (api != "OfxImageEffectPluginAPI" || record.api_version != 1)
    return "its plug-in is not an image effect of API version 1 (" + api + " " +
           std::to_string(record.api_version) + ")";
  if (identifier != expected.ofx_identifier)
    return "its plug-in is " + identifier + ", not " + expected.ofx_identifier;
  if (record.plugin_version_major != expected.major ||
      record.plugin_version_minor != expected.minor)
    return "it is release " +
           VersionText(record.plugin_version_major, record.plugin_version_minor) +
           ", this renderer " + VersionText(expected.major, expected.minor) +
           ": the frames may differ; install one release of both";
  return "";
}

// The card's size for the frame compared; any size does, a small one is quick.
constexpr int kWidth = 64, kHeight = 40;
// Longer than any copy of ours takes for frame 0 of the small card, even on a busy machine.
constexpr int kRenderSeconds = 60;

// The host's record of what the bundle said and what it refused, for a failure's report.
std::string Said(ofx_test::Host& host) {
  std::string said;
  for (const std::string& message : host.Messages()) said += (said.empty() ? " (" : "; ") + message;
  return said.empty() ? "" : said + ")";
}

// Where two frames of packed RGBA first differ, and in how many pixels; empty when equal.
std::string FrameDifference(const std::vector<uint8_t>& got, const ReferenceFrame& reference) {
  if (got.size() != reference.frame.size()) return "its frame 0 is not the card's size";
  size_t differing = 0, first = got.size();
  for (size_t i = 0; i < got.size(); i += 4) {
    if (std::equal(got.begin() + ptrdiff_t(i), got.begin() + ptrdiff_t(i + 4),
                   reference.frame.begin() + ptrdiff_t(i)))
      continue;
    ++differing;
    if (first == got.size()) first = i;
  }
  if (differing == 0) return "";
  const size_t pixel = first / 4;
  const auto rgba = [](const std::vector<uint8_t>& bytes, size_t at) {
    char text[32];
    std::snprintf(text, sizeof text, "(%u %u %u %u)", bytes[at], bytes[at + 1], bytes[at + 2],
                  bytes[at + 3]);
    return std::string(text);
  };
  return "its frame 0 of the card differs from this renderer's in " + std::to_string(differing) +
         " of " + std::to_string(got.size() / 4) + " pixels, first at x " +
         std::to_string(pixel % size_t(reference.width)) + " y " +
         std::to_string(pixel / size_t(reference.width)) + " from the top: RGBA " +
         rgba(got, first) + " where this renderer has " + rgba(reference.frame, first) +
         " (another release, or a damaged copy)";
}

// Frame 0 of the card at the default controls through the bundle, as a host renders it; empty
// when it is this renderer's frame. The Source is straight, so the Output must be straight (or
// opaque) too, and compares with the renderer's straight frame as it is.
std::string RenderedFrameProblem(const fs::path& bundle_folder, const ReferenceFrame& reference) {
  if (!reference.failure.empty()) return reference.failure;
  std::string error;
  ofx_test::Bundle bundle(bundle_folder.string(), error);
  if (!error.empty()) return error;
  ofx_test::Host host;
  if (host.Load(bundle.plugin()) != ofxref::kOfxStatOK)
    return "its load action failed" + Said(host);
  if (host.Describe() != ofxref::kOfxStatOK) return "describing it failed" + Said(host);
  std::string problem;
  {
    ofx_test::Instance instance(host, host.descriptor());
    if (instance.created() != ofxref::kOfxStatOK) return "creating an instance failed" + Said(host);
    const std::string& declared = instance.output_premultiplication();
    if (declared != ofxref::kOfxImageUnPreMultiplied && declared != ofxref::kOfxImageOpaque)
      return "from a straight Source it declares its Output " +
             (declared.empty() ? std::string("nothing") : declared) +
             ", where a host expects straight colour" + Said(host);
    const ofx_test::Pixels source{reference.width, reference.height, ofx_test::Sample::kU8,
                                  reference.card};
    ofx_test::Instance::RenderRequest request;
    request.source = &source;
    ofx_test::Pixels output;
    if (instance.Render(request, output) != ofxref::kOfxStatOK)
      return "rendering frame 0 of the card failed" + Said(host);
    problem = FrameDifference(output.bytes, reference);
  }
  host.Unload();
  return problem;
}

// The same, with what the host throws at a bundle it cannot drive (a clip it never defined, say)
// said as the bundle's fault, not let out of the check.
std::string RenderedFrameProblemCaught(const fs::path& bundle_folder,
                                       const ReferenceFrame& reference) {
  try {
    return RenderedFrameProblem(bundle_folder, reference);
  } catch (const std::exception& error) {
    return std::string("a host cannot drive it through frame 0 of the card: ") + error.what();
  }
}

#ifndef _WIN32
// Runs `work` in a child process, so that a copy which crashes or hangs ends the child and is
// reported, not the check; its answer comes back through a pipe.
std::string InChildProcess(const std::function<std::string()>& work) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return work();
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return work();
  }
  if (child == 0) {
    close(pipe_ends[0]);
    const std::string answer = "=" + work();
    for (size_t sent = 0; sent < answer.size();) {
      const ssize_t wrote = write(pipe_ends[1], answer.data() + sent, answer.size() - sent);
      if (wrote <= 0) break;
      sent += size_t(wrote);
    }
    _exit(0);  // no exit handlers or buffers of the parent's run twice
  }
  close(pipe_ends[1]);
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRenderSeconds);
  bool timed_out = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd wait_for{pipe_ends[0], POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&wait_for, 1, int(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timed_out = ready == 0;
      break;
    }
    char buffer[4096];
    const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    answer.append(buffer, size_t(got));
  }
  close(pipe_ends[0]);
  if (timed_out) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out)
    return "rendering frame 0 of the card did not end within " + std::to_string(kRenderSeconds) +
           " s (it hangs?)";
  if (WIFSIGNALED(status))
    return "it crashed rendering frame 0 of the card (" + std::string(strsignal(WTERMSIG(status))) +
           ")";
  if (answer.empty() || answer[0] != '=')
    return "it ended the process rendering frame 0 of the card";
  return answer.substr(1);
}
#else
// Windows has no fork: the frame is rendered in this process.
std::string InChildProcess(const std::function<std::string()>& work) { return work(); }
#endif

Finding InspectBinary(const fs::path& binary, const std::string& shown, const Expected& expected,
                      const fs::path& bundle, const ReferenceFrame& reference) {
  void* library = nullptr;
  try {
    library = minihost::OpenLibrary(binary.string());
  } catch (const minihost::ModuleError& error) {
    return Problem(shown + " does not load: " + error.what());
  }
  // Left loaded: the bundle's static runtime keeps exit handlers, and the program ends soon.
  const auto count = reinterpret_cast<GetNumberOfPlugins>(
      reinterpret_cast<void*>(minihost::FindEntryPoint(library, "OfxGetNumberOfPlugins")));
  const auto get = reinterpret_cast<GetPlugin>(
      reinterpret_cast<void*>(minihost::FindEntryPoint(library, "OfxGetPlugin")));
  if (!count || !get)
    return Problem(shown + " loads but does not export OfxGetNumberOfPlugins and OfxGetPlugin");
  const OfxPluginRecord* record = count() >= 1 ? get(0) : nullptr;
  if (!record) return Problem(shown + " loads but hands out no plug-in");
  if (const std::string mismatch = RecordMismatch(*record, expected); !mismatch.empty())
    return Problem(shown + " loads, but " + mismatch);
  const std::string loads = shown + " loads and is " + expected.ofx_identifier + " " +
                            VersionText(expected.major, expected.minor);
  if (const std::string problem =
          InChildProcess([&] { return RenderedFrameProblemCaught(bundle, reference); });
      !problem.empty())
    return Problem(loads + ", but " + problem);
  return {true, true,
          "works: " + loads + ", an image effect as hosts list it, and renders this renderer's " +
              "frame to the byte"};
}

// A folder named by a path a network share answers (\\server\share), which is not read.
bool IsNetworkPath(const std::string& folder) {
#ifdef _WIN32
  return folder.size() >= 2 && (folder[0] == '\\' || folder[0] == '/') &&
         (folder[1] == '\\' || folder[1] == '/');
#else
  (void)folder;
  return false;
#endif
}

Finding InspectOfxFolder(const std::string& folder, const Expected& expected,
                         const ReferenceFrame& reference) {
  if (IsNetworkPath(folder)) return {false, false, "a network path, not read: local folders only"};
  std::error_code error;
  if (!fs::is_directory(folder, error)) return {false, false, "no such folder"};
  const fs::path bundle = fs::path(folder) / kBundleName;
  if (!fs::is_directory(bundle, error)) {
    if (IsFile(fs::path(folder) / kBinaryName)) {
      return Problem(std::string(kBinaryName) + " lies loose in the folder, without " +
                     kBundleName + "/Contents/" + expected.ofx_arch +
                     "/ around it (unpacked without its folders?); hosts load only the bundle: " +
                     "copy the whole " + kBundleName + " folder here");
    }
    return {false, false, std::string("no ") + kBundleName};
  }
  const fs::path binary = bundle / "Contents" / expected.ofx_arch / kBinaryName;
  if (!IsFile(binary)) return Problem(MisplacedBinary(bundle, expected.ofx_arch));
  Finding finding = InspectBinary(
      binary, std::string(kBundleName) + "/Contents/" + expected.ofx_arch + "/" + kBinaryName,
      expected, bundle, reference);
  if (finding.works && !IsFile(bundle / "Contents" / "Info.plist"))
    finding.what += "; Contents/Info.plist is missing, which some hosts read";
  return finding;
}

}  // namespace

bool CheckOfxBundles(const std::vector<SearchOrder>& orders, const Expected& expected,
                     minihost::Host& reference_host, std::ostream& out) {
  const ReferenceFrame reference = RenderReferenceFrame(reference_host, kWidth, kHeight);
  return ReportFrontEnd(
      "OpenFX bundle (Nuke, Resolve, Natron and other OpenFX hosts)", orders,
      [&](const std::string& folder) { return InspectOfxFolder(folder, expected, reference); },
      "install the package (on Windows, the archive), or copy the whole Spumora.ofx.bundle folder "
      "into one of these "
      "folders (or a folder named in OFX_PLUGIN_PATH)",
      out);
}

}  // namespace install_check
