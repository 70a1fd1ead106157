// spumora-render --check-install: where the hosts of each front end look for it, what is there,
// and whether what is there loads and works. Users' commonest complaint about plug-ins is
// "installed but not listed"; this names the folder, the file and the reason. Only local paths
// are read, and nothing is written.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "minihost/host.h"

namespace install_check {

// The folders one host (or one kind of host) searches, in its order. A build tree is listed too,
// with `hosts_look` false: what is there is checked, but no host finds it without being told.
struct SearchOrder {
  std::string host;
  std::vector<std::string> folders;
  bool hosts_look = true;
  std::string how_set;  // where the list came from: "OFX_PLUGIN_PATH, then ...", for the report
};

struct Places {
  std::vector<SearchOrder> ofx;       // folders that may hold Spumora.ofx.bundle
  std::vector<SearchOrder> frei0r;    // folders that may hold spumora.so
  std::vector<SearchOrder> kdenlive;  // folders that may hold frei0r_spumora.xml
};

// What a copy must be to count as ours and current.
struct Expected {
  std::string ofx_identifier;  // com.quillmark.Spumora
  std::string ofx_arch;        // the bundle's folder for this system: Linux-x86-64, Win64
  unsigned major = 0, minor = 0;
};

// The places hosts search on this system, from the environment as the hosts read it, and the
// build tree when `program_folder` holds one.
Places StandardPlaces(const std::string& program_folder);
Expected ThisRelease();

// Prints the report to `out`; true when every front end has a working copy where its hosts look.
// `reference` renders the frames a filter must equal (the renderer's own module).
bool CheckInstall(const Places& places, const Expected& expected, minihost::Host& reference,
                  std::ostream& out);

// The card, and frame 0 of it at the default controls through this renderer's module, as packed
// 8-bit RGBA rows, top row first: what a front end's copy must render from the same card.
struct ReferenceFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> card;
  std::vector<uint8_t> frame;
  std::string failure;  // why there is no frame to compare with
};
ReferenceFrame RenderReferenceFrame(minihost::Host& host, int width, int height);

// One front end's part of the report; each returns true when a working copy is where its hosts
// look. Defined beside the front end's checks.
bool CheckOfxBundles(const std::vector<SearchOrder>& orders, const Expected& expected,
                     minihost::Host& reference, std::ostream& out);
bool CheckFrei0rFilters(const std::vector<SearchOrder>& orders, const Expected& expected,
                        minihost::Host& reference, std::ostream& out);
bool CheckKdenliveDescriptions(const std::vector<SearchOrder>& orders, const Expected& expected,
                               std::ostream& out);

// What one folder holds of a front end: nothing, or a copy and whether it works, in words.
struct Finding {
  bool present = false;
  bool works = false;
  std::string what;
};
using Inspect = std::function<Finding(const std::string& folder)>;

// The part every front end shares: each folder once, with the hosts that search it and what it
// holds, then for each host the copy it finds first. True when every host that looks finds a
// copy and the copy works; `when_missing` says how to install one.
bool ReportFrontEnd(const std::string& title, const std::vector<SearchOrder>& orders,
                    const Inspect& inspect, const std::string& when_missing, std::ostream& out);

}  // namespace install_check
