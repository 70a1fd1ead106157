// --check-install for the OpenFX bundle: the folders a host expects around the binary, the binary
// loading, and the plug-in record it hands a host. A host lists a plug-in only when the binary
// is Contents/<this system's folder>/Spumora.ofx inside Spumora.ofx.bundle.
#include <filesystem>
#include <string>

#include "minihost/module.h"
#include "minihost/module_library.h"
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

Finding InspectBinary(const fs::path& binary, const std::string& shown, const Expected& expected) {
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
  return {true, true,
          "works: " + shown + " loads and is " + expected.ofx_identifier + " " +
              VersionText(expected.major, expected.minor) +
              ", an image effect as hosts list it (its frames are not rendered here: that takes an "
              "OpenFX host)"};
}

Finding InspectOfxFolder(const std::string& folder, const Expected& expected) {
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
      expected);
  if (finding.works && !IsFile(bundle / "Contents" / "Info.plist"))
    finding.what += "; Contents/Info.plist is missing, which some hosts read";
  return finding;
}

}  // namespace

bool CheckOfxBundles(const std::vector<SearchOrder>& orders, const Expected& expected,
                     std::ostream& out) {
  return ReportFrontEnd(
      "OpenFX bundle (Nuke, Resolve, Natron and other OpenFX hosts)", orders,
      [&](const std::string& folder) { return InspectOfxFolder(folder, expected); },
      "install the package (on Windows, the archive), or copy the whole Spumora.ofx.bundle folder "
      "into one of these "
      "folders (or a folder named in OFX_PLUGIN_PATH)",
      out);
}

}  // namespace install_check
