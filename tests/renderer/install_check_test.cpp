// spumora-render --check-install against install layouts made in a temporary folder: the built
// bundle and filter copied as users copy them, rightly and wrongly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "minihost/host.h"
#include "minihost/module.h"
#include "renderer/install_check.h"
#include "tests/renderer/cli_support.h"
#include "tests/renderer/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using install_check::SearchOrder;
using spumora_test::TempFolder;

// Lays out installs in temporary folders, right and wrong, and checks both the verdict and the
// wording of the report. In the table test a Layout fills its folders, Report passes them as a
// host's search order to the check for that front end, and the text that comes back is searched
// for the expected phrases. The OpenFX and frei0r checks share one ReferenceHost, so the effect
// module is loaded once. The last test runs the renderer as a child process and steers its search
// through environment variables. Both tests skip themselves unless the bundle's binary and the
// filter exist.
const fs::path kBuild = fs::path(SPUMORA_RENDER_PATH).parent_path();
const fs::path kBundle = kBuild / "ofx" / "Spumora.ofx.bundle";
const fs::path kBinary = kBundle / "Contents" / "Linux-x86-64" / "Spumora.ofx";
const fs::path kFilter = kBuild / "frei0r-1" / "spumora.so";
// Taken from the source tree, not the build, so the skip checks do not look for it.
const fs::path kDescription =
    fs::path(SPUMORA_SOURCE_DIR) / "frei0r" / "kdenlive" / "frei0r_spumora.xml";

void Put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the text is written out
  // before a check opens the file.
  std::ofstream(path, std::ios::binary) << text;
}

// Takes the full target path, name included, which lets a layout store a file under another name,
// as when the OFX binary poses as spumora.so. Missing parent folders are made and an existing
// target is replaced.
void CopyFile(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// Both statics are set up on the first call. The module is declared first because the host is
// built from it, and statics are destroyed in reverse order, so the module outlives the host.
minihost::Host& ReferenceHost() {
  static const auto module = minihost::EffectModule::Load(SPUMORA_MODULE_PATH);
  static minihost::Host host(*module);
  return host;
}

enum class FrontEnd { kOfx, kFrei0r, kKdenlive };

struct Layout {
  const char* name;
  FrontEnd front_end;
  // Lays files out under `first` and `second`, the folders a host searches in that order.
  std::function<void(const fs::path& first, const fs::path& second)> lay_out;
  bool works;
  std::vector<std::string> words;  // each must be in the report
  bool other_release = false;      // this renderer taken for the next release
};

const install_check::Expected kThisRelease = install_check::ThisRelease();
// This string and the next are built from kThisRelease, and globals in one source file are
// initialised in order of declaration, so they have to stay below it.
const std::string kRelease =
    std::to_string(kThisRelease.major) + "." + std::to_string(kThisRelease.minor);
// Must move the release by the same step as Report does for other_release, or the expected wording
// and the report part ways.
const std::string kNextRelease =
    std::to_string(kThisRelease.major) + "." + std::to_string(kThisRelease.minor + 1);

std::string Report(const Layout& layout, const TempFolder& folder, bool* works) {
  const fs::path first = folder / "first", second = folder / "second";
  // Just the first folder is made here. The second stays absent unless a layout creates it, which
  // is how the empty layout gets its "no such folder" line.
  fs::create_directories(first);
  layout.lay_out(first, second);
  const std::vector<SearchOrder> orders = {
      {"a host", {first.string(), second.string()}, true, "as the test sets"}};
  install_check::Expected expected = kThisRelease;
  // Raising the expected release saves building a second bundle: the files stay as built, and a
  // release 2.3 build would be judged against 2.4.
  if (layout.other_release) ++expected.minor;
  std::ostringstream out;
  switch (layout.front_end) {
    case FrontEnd::kOfx:
      *works = install_check::CheckOfxBundles(orders, expected, ReferenceHost(), out);
      break;
    case FrontEnd::kFrei0r:
      *works = install_check::CheckFrei0rFilters(orders, expected, ReferenceHost(), out);
      break;
    case FrontEnd::kKdenlive:
      *works = install_check::CheckKdenliveDescriptions(orders, expected, out);
      break;
  }
  return out.str();
}

TEST(InstallCheck, SaysWhatEachLayoutHoldsAndWhetherItWorks) {
  if (!fs::exists(kBinary) || !fs::exists(kFilter)) GTEST_SKIP() << "no bundle or filter built";
  // fs::copy makes the bundle's own folder but not the folders above it, so the target folder has
  // to exist beforehand.
  const auto bundle_at = [](const fs::path& folder) {
    fs::copy(kBundle, folder / "Spumora.ofx.bundle", fs::copy_options::recursive);
  };
  // A bundle that passes for ours in everything a host lists, but renders as `how` says.
  const auto fake_at = [](const char* how) {
    // The outer call has returned by the time a layout runs, so how is captured by value; it
    // points to a string literal, which lasts for the whole program.
    return [how](const fs::path& first, const fs::path&) {
      fs::copy(fs::path(SPUMORA_FAKE_OFX_BUNDLES) / how / "Spumora.ofx.bundle",
               first / "Spumora.ofx.bundle", fs::copy_options::recursive);
    };
  };
  // Lambdas that capture by reference use bundle_at, which lives in this function, so the table
  // must not outlive it. The phrases are fragments of the report that leave out what varies, such
  // as the temporary path or the number of differing pixels.
  const Layout layouts[] = {
      {"the bundle as built",
       FrontEnd::kOfx,
       [&](auto first, auto) { bundle_at(first); },
       true,
       {"works: Spumora.ofx.bundle/Contents/Linux-x86-64/Spumora.ofx loads and is "
        "com.quillmark.Spumora " +
            kRelease,
        "a host (as the test sets): finds ", "first, which works",
        ", and renders this renderer's frame to the byte"}},
      {"a bundle whose render fails",
       FrontEnd::kOfx,
       fake_at("refuses"),
       false,
       {"loads and is com.quillmark.Spumora " + kRelease +
            ", but rendering frame 0 of the card "
            "failed (OfxMessageError: the fake bundle renders nothing)",
        "first, which does not work"}},
      {"a bundle whose frame differs",
       FrontEnd::kOfx,
       fake_at("differs"),
       false,
       {"but its frame 0 of the card differs from this renderer's in ",
        " pixels, first at x 0 y 0 "
        "from the top: RGBA (90 90 90 90) where this renderer has ("}},
      {"a bundle that ends the process as it renders",
       FrontEnd::kOfx,
       fake_at("aborts"),
       false,
       {"loads and is com.quillmark.Spumora " + kRelease +
        ", but it crashed rendering frame 0 of "
        "the card (Aborted)"}},
      {"a bundle that declares its Output premultiplied from a straight Source",
       FrontEnd::kOfx,
       fake_at("premultiplies"),
       false,
       {"but from a straight Source it declares its Output OfxImageAlphaPremultiplied"}},
      {"no bundle anywhere",
       FrontEnd::kOfx,
       [](auto, auto) {},
       false,
       {"no Spumora.ofx.bundle", "no such folder", "finds nothing of ours"}},
      {"the binary unpacked loose into the folder",
       FrontEnd::kOfx,
       [](auto first, auto) { CopyFile(kBinary, first / "Spumora.ofx"); },
       false,
       {"Spumora.ofx lies loose in the folder", "copy the whole Spumora.ofx.bundle folder"}},
      {"the bundle flattened",
       FrontEnd::kOfx,
       [](auto first, auto) { CopyFile(kBinary, first / "Spumora.ofx.bundle" / "Spumora.ofx"); },
       false,
       {"Spumora.ofx.bundle is flattened", "not inside Contents/Linux-x86-64/"}},
      {"the binary in another system's folder",
       FrontEnd::kOfx,
       [](auto first, auto) {
         // The folder differs from the right one by an underscore in place of a hyphen: the binary
         // is the real one but sits where hosts on this system do not look.
         CopyFile(kBinary,
                  first / "Spumora.ofx.bundle" / "Contents" / "Linux-x86_64" / "Spumora.ofx");
       },
       false,
       {"holds Contents/Linux-x86_64/Spumora.ofx, but hosts on this system load "
        "Contents/Linux-x86-64/Spumora.ofx"}},
      {"a binary that does not load",
       FrontEnd::kOfx,
       [](auto first, auto) {
         Put(first / "Spumora.ofx.bundle" / "Contents" / "Linux-x86-64" / "Spumora.ofx", "text");
       },
       false,
       {"Spumora.ofx does not load: "}},
      {"the bundle of another release",
       FrontEnd::kOfx,
       [&](auto first, auto) { bundle_at(first); },
       false,
       {"it is release " + kRelease + ", this renderer " + kNextRelease},
       true},
      {"a broken bundle found before a good one",
       FrontEnd::kOfx,
       [&](auto first, auto second) {
         // The first folder holds a loose binary and the second a good bundle. The report mentions
         // both, but the verdict follows the folder searched first, so it is false although
         // "works:" appears.
         CopyFile(kBinary, first / "Spumora.ofx");
         fs::create_directories(second);
         bundle_at(second);
       },
       false,
       {"lies loose", "works:", "first, which does not work"}},
      {"the filter as built",
       FrontEnd::kFrei0r,
       [](auto first, auto) { CopyFile(kFilter, first / "spumora.so"); },
       true,
       {"works: spumora.so " + kRelease + " loads and renders this renderer's frame to the byte",
        "first, which works"}},
      {"no filter anywhere",
       FrontEnd::kFrei0r,
       [](auto, auto) {},
       false,
       {"no spumora.so", "finds nothing of ours"}},
      {"a filter that does not load",
       FrontEnd::kFrei0r,
       [](auto first, auto) { Put(first / "spumora.so", "not a library"); },
       false,
       {"spumora.so does not load: "}},
      {"a library that is not a frei0r filter",
       FrontEnd::kFrei0r,
       [](auto first, auto) { CopyFile(kBinary, first / "spumora.so"); },
       false,
       {"is not a frei0r filter: no f0r_init, f0r_deinit"}},
      {"the filter of another release",
       FrontEnd::kFrei0r,
       [](auto first, auto) { CopyFile(kFilter, first / "spumora.so"); },
       false,
       {"spumora.so is release " + kRelease + ", this renderer " + kNextRelease},
       true},
      {"the description as shipped",
       FrontEnd::kKdenlive,
       [](auto first, auto) { CopyFile(kDescription, first / "frei0r_spumora.xml"); },
       true,
       {"works: frei0r_spumora.xml describes frei0r.spumora"}},
      {"a description cut short",
       FrontEnd::kKdenlive,
       [](auto first, auto) {
         // The description must be longer than 900 characters for this to cut anything; substr
         // returns a shorter text whole.
         Put(first / "frei0r_spumora.xml", spumora_test::FileText(kDescription).substr(0, 900));
       },
       false,
       {"cut short"}},
      {"a description of something else",
       FrontEnd::kKdenlive,
       [](auto first, auto) { Put(first / "frei0r_spumora.xml", "<effect tag=\"frei0r.x\"/>"); },
       false,
       {"does not describe the filter frei0r.spumora"}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    TempFolder folder;
    // Starts as the opposite of what is expected, so a verdict that was not written would fail the
    // comparison.
    bool works = !layout.works;
    const std::string report = Report(layout, folder, &works);
    EXPECT_EQ(works, layout.works) << report;
    for (const std::string& word : layout.words)
      EXPECT_NE(report.find(word), std::string::npos) << "missing \"" << word << "\" in:\n"
                                                      << report;
  }
}

// The program as a user runs it, with every place it reads from the environment in a temporary
// folder: what is found there comes first in every host's order, whatever the system holds.
TEST(InstallCheck, TheProgramReportsAWorkingInstallAndSucceeds) {
  if (!fs::exists(kBinary) || !fs::exists(kFilter)) GTEST_SKIP() << "no bundle or filter built";
  TempFolder folder;
  // CopyFile makes its own parents, but the fs::copy below needs this one ready.
  fs::create_directories(folder / "ofx");
  fs::copy(kBundle, folder / "ofx" / "Spumora.ofx.bundle", fs::copy_options::recursive);
  CopyFile(kFilter, folder / "frei0r" / "spumora.so");
  CopyFile(kDescription, folder / "share" / "kdenlive" / "effects" / "frei0r_spumora.xml");
  // env sets the variables for the child alone, leaving the test process as it was. The home and
  // none folders are not created here, so the settings that name them lead to nothing.
  spumora_test::Child child(
      {"/usr/bin/env", "OFX_PLUGIN_PATH=" + (folder / "ofx").string(),
       "FREI0R_PATH=" + (folder / "frei0r").string(), "HOME=" + (folder / "home").string(),
       "XDG_DATA_HOME=" + (folder / "share").string(),
       "XDG_DATA_DIRS=" + (folder / "none").string(), SPUMORA_RENDER_PATH, "--check-install"});
  const spumora_test::Outcome outcome = child.Wait();
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  // The two spaces before the name ask for an indented entry, not a mention inside a sentence.
  for (const char* host : {"OpenFX hosts", "ffmpeg", "MLT", "GStreamer", "Kdenlive"})
    EXPECT_NE(outcome.out.find(std::string("  ") + host), std::string::npos) << host << " in:\n"
                                                                             << outcome.out;
  EXPECT_NE(outcome.out.find("Every front end is where its hosts look, and works."),
            std::string::npos)
      << outcome.out;
}

}  // namespace
