// spumora-render --check-install: the search orders hosts use, and the report they share.
#include "renderer/install_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "imageio/test_card.h"
#include "minihost/module.h"
#include "minihost/world.h"

namespace install_check {
namespace {

#ifdef _WIN32
// A colon cannot separate folders on Windows, where it follows the drive letter.
constexpr char kListSeparator = ';';
#else
constexpr char kListSeparator = ':';
#endif

// Gives the same empty string for an unset and an empty variable. Code that must tell them apart
// calls getenv itself.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A search-path variable's folders; empty entries are skipped, as the hosts skip them.
std::vector<std::string> PathList(const std::string& value) {
  std::vector<std::string> folders;
  size_t start = 0;
  // The last entry has no separator after it, so `end` is clamped to the length and `start` then
  // passes it, which ends the loop. "a::b" gives "a", skips the empty entry at 2, gives "b" and
  // stops with `start` at 5.
  while (start <= value.size()) {
    const size_t end = std::min(value.find(kListSeparator, start), value.size());
    if (end > start) folders.push_back(value.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

// Keeps the order, which is the search order, and keeps duplicates; ReportFrontEnd inspects a
// repeated folder once.
std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

std::string VariableState(const char* name) {
  return std::getenv(name) ? std::string(name) + " set" : std::string(name) + " not set";
}

// Adds the folder only when it exists, with `hosts_look` false so that it is listed and inspected
// but cannot change the verdict. The error_code overload makes a folder that cannot be queried
// count as absent instead of throwing.
void AddBuildTree(std::vector<SearchOrder>& orders, const std::string& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error))
    orders.push_back({"this build tree", {folder}, false, "beside this program"});
}

std::vector<SearchOrder> OfxOrders(const std::string& program_folder) {
#ifdef _WIN32
  const std::string common = Environment("CommonProgramFiles");
  const std::string standard =
      (common.empty() ? std::string("C:\\Program Files\\Common Files") : common) + "\\OFX\\Plugins";
#else
  const std::string standard = "/usr/OFX/Plugins";
#endif
  // The variable's folders come before the standard one, so a copy found there is the one reported
  // as first.
  std::vector<SearchOrder> orders = {
      {"OpenFX hosts", Joined(PathList(Environment("OFX_PLUGIN_PATH")), {standard}), true,
       VariableState("OFX_PLUGIN_PATH") + ", then " + standard}};
  AddBuildTree(orders, (std::filesystem::path(program_folder) / "ofx").string());
  return orders;
}

#ifndef _WIN32
// As each host's source and a trial on Debian 12 show (ffmpeg 5.1, MLT 7.12, GStreamer 1.22):
// ffmpeg tries FREI0R_PATH first and its own folders after; MLT and GStreamer search FREI0R_PATH
// alone when it is set.
std::vector<SearchOrder> Frei0rOrders(const std::string& program_folder) {
  const std::string home = Environment("HOME");
  const std::vector<std::string> user =
      home.empty() ? std::vector<std::string>{} : std::vector<std::string>{home + "/.frei0r-1/lib"};
  const std::vector<std::string> given = PathList(Environment("FREI0R_PATH"));
  // Set but empty still counts as set: `given` is then empty, so MLT and GStreamer get no folders
  // at all, while ffmpeg goes on to its own.
  const bool set = std::getenv("FREI0R_PATH") != nullptr;
  const std::vector<std::string> mlt_given = PathList(Environment("MLT_FREI0R_PLUGIN_PATH"));
  // The order within each list matters, since the first copy found is the one judged. The user's
  // folder precedes the system folders for ffmpeg and GStreamer but follows them for MLT, so two
  // installed copies can give these hosts different results. MLT's own variable counts only when
  // FREI0R_PATH is not set.
  std::vector<SearchOrder> orders = {
      {"ffmpeg",
       Joined(given, Joined(user, {"/usr/local/lib/frei0r-1", "/usr/lib/frei0r-1",
                                   "/usr/local/lib64/frei0r-1", "/usr/lib64/frei0r-1"})),
       true, VariableState("FREI0R_PATH") + ", then its own folders"},
      {"MLT",
       set ? given
       : std::getenv("MLT_FREI0R_PLUGIN_PATH")
           ? mlt_given
           : Joined({"/usr/lib/frei0r-1", "/usr/lib64/frei0r-1", "/opt/local/lib/frei0r-1",
                     "/usr/local/lib/frei0r-1"},
                    user),
       true, set ? "FREI0R_PATH alone" : VariableState("FREI0R_PATH") + ": its own folders"},
      {"GStreamer",
       set ? given
           : Joined(user, {"/usr/lib/x86_64-linux-gnu/frei0r-1", "/usr/local/lib/frei0r-1",
                           "/usr/lib/frei0r-1"}),
       true, set ? "FREI0R_PATH alone" : VariableState("FREI0R_PATH") + ": its own folders"}};
  AddBuildTree(orders, (std::filesystem::path(program_folder) / "frei0r-1").string());
  return orders;
}

// Kdenlive reads effect descriptions from kdenlive/effects under the XDG data folders.
std::vector<SearchOrder> KdenliveOrders() {
  const std::string home = Environment("HOME");
  std::string data_home = Environment("XDG_DATA_HOME");
  if (data_home.empty() && !home.empty()) data_home = home + "/.local/share";
  std::vector<std::string> data = PathList(Environment("XDG_DATA_DIRS"));
  if (data.empty()) data = {"/usr/local/share", "/usr/share"};
  // The user's folder goes first and is left out when neither XDG_DATA_HOME nor HOME gives one.
  // The suffix is added after this, so that it reaches the user's folder as well.
  if (!data_home.empty()) data.insert(data.begin(), data_home);
  for (std::string& folder : data) folder += "/kdenlive/effects";
  return {{"Kdenlive", data, true, "XDG_DATA_HOME, then XDG_DATA_DIRS"}};
}
#endif

// Expects an 8-bit world. PF_Pixel stores alpha first, so the channels are written one by one in
// RGBA order, and reading through `at` leaves any row padding out of the packed bytes.
std::vector<uint8_t> PackedRgba(const minihost::World& world) {
  std::vector<uint8_t> bytes(size_t(world.width()) * size_t(world.height()) * 4);
  uint8_t* byte = bytes.data();
  for (int32_t y = 0; y < world.height(); ++y) {
    for (int32_t x = 0; x < world.width(); ++x, byte += 4) {
      const PF_Pixel& pixel = world.at<PF_Pixel>(x, y);
      byte[0] = pixel.red;
      byte[1] = pixel.green;
      byte[2] = pixel.blue;
      byte[3] = pixel.alpha;
    }
  }
  return bytes;
}

// Folders are compared as text, so two spellings of one folder count as two.
std::string HostsSearching(const std::vector<SearchOrder>& orders, const std::string& folder) {
  std::string hosts;
  for (const SearchOrder& order : orders) {
    if (std::find(order.folders.begin(), order.folders.end(), folder) == order.folders.end())
      continue;
    hosts += (hosts.empty() ? "" : ", ") + order.host;
  }
  return hosts;
}

}  // namespace

Places StandardPlaces(const std::string& program_folder) {
  Places places;
  places.ofx = OfxOrders(program_folder);
#ifndef _WIN32
  places.frei0r = Frei0rOrders(program_folder);
  places.kdenlive = KdenliveOrders();
#endif
  return places;
}

Expected ThisRelease() {
  Expected expected;
  expected.ofx_identifier = SPUMORA_OFX_IDENTIFIER;
#ifdef _WIN32
  expected.ofx_arch = "Win64";
#else
  expected.ofx_arch = "Linux-x86-64";
#endif
  // Only the first two numbers are read: "1.4.2" would give 1 and 4. If either is missing, both
  // become 0, so that a half-read version is not used.
  if (std::sscanf(SPUMORA_VERSION, "%u.%u", &expected.major, &expected.minor) != 2)
    expected.major = expected.minor = 0;
  return expected;
}

// Works in two passes. The first inspects each distinct folder and prints what it holds; the
// second walks each host's list over those stored findings, so a folder shared by several hosts is
// loaded and rendered from only once.
bool ReportFrontEnd(const std::string& title, const std::vector<SearchOrder>& orders,
                    const Inspect& inspect, const std::string& when_missing, std::ostream& out) {
  out << title << '\n';
  std::map<std::string, Finding> found;
  for (const SearchOrder& order : orders) {
    for (const std::string& folder : order.folders) {
      if (found.count(folder)) continue;
      found[folder] = inspect(folder);
      out << "  " << folder << " (" << HostsSearching(orders, folder) << "): " << found[folder].what
          << '\n';
    }
  }
  bool all_work = true;
  for (const SearchOrder& order : orders) {
    if (!order.hosts_look) continue;
    // The search stops at the first copy present, working or not, as a host would. If folder A
    // holds a broken copy and B a working one, the host is reported as finding A, and the verdict
    // is false. The first pass has stored a finding for each folder, so the map lookup adds none.
    const auto first =
        std::find_if(order.folders.begin(), order.folders.end(),
                     [&](const std::string& folder) { return found[folder].present; });
    out << "  " << order.host << " (" << order.how_set << "): ";
    if (first == order.folders.end()) {
      out << "finds nothing of ours: " << when_missing << '\n';
      all_work = false;
    } else {
      out << "finds " << *first << " first, "
          << (found[*first].works ? "which works" : "which does not work") << '\n';
      all_work = all_work && found[*first].works;
    }
  }
  return all_work;
}

// `card` is filled even when rendering fails; `frame` is then left empty and `failure` says why,
// so callers must look at `failure` before comparing.
ReferenceFrame RenderReferenceFrame(minihost::Host& host, int width, int height) {
  ReferenceFrame reference;
  reference.width = width;
  reference.height = height;
  const minihost::World card = imageio::MakeTestCard(width, height, minihost::Depth::k8);
  reference.card = PackedRgba(card);
  minihost::Instance instance(host);
  minihost::RenderOutput out;
  // Nothing is rendered unless parameter set-up succeeded; the test below catches both kinds of
  // failure.
  if (instance.params_setup_result() == PF_Err_NONE) instance.Render(card, {}, out);
  if (instance.params_setup_result() != PF_Err_NONE || out.result != PF_Err_NONE) {
    reference.failure = "the renderer's module did not render the frame to compare with";
    return reference;
  }
  reference.frame = PackedRgba(out.world);
  return reference;
}

bool CheckInstall(const Places& places, const Expected& expected, minihost::Host& reference,
                  std::ostream& out) {
  bool all_work = CheckOfxBundles(places.ofx, expected, reference, out);
#ifndef _WIN32
  // Windows has no frei0r hosts of ours.
  if (!places.frei0r.empty()) {
    out << '\n';
    // The check stands before `&& all_work` on purpose: the other way round, an earlier failure
    // would short-circuit the call and its part of the report would not be printed.
    all_work = CheckFrei0rFilters(places.frei0r, expected, reference, out) && all_work;
  }
  if (!places.kdenlive.empty()) {
    out << '\n';
    all_work = CheckKdenliveDescriptions(places.kdenlive, expected, out) && all_work;
  }
#endif
  out << '\n'
      << (all_work ? "Every front end is where its hosts look, and works.\n"
                   : "Some front end is missing where its hosts look, or does not work: see "
                     "above.\n");
  return all_work;
}

}  // namespace install_check
