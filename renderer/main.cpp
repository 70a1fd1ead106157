// spumora-render: drives the Spumora effect module on the stand-in host from the command line.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "minihost/host.h"
#include "minihost/module.h"
#include "renderer/info_commands.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr int kUsageError = 2;
constexpr int kModuleUnusable = 3;

constexpr const char* kDescription =
    "spumora-render loads the Spumora effect module the way a compositing host does (its\n"
    "property resource first, then its entry point), drives it through the stand-in host, and\n"
    "reports what it learns.";

constexpr const char* kFooter =
    "Examples:\n"
    "  spumora-render --about                 the effect's about text\n"
    "  spumora-render --info                  identity, version, entry point and flag words\n"
    "  spumora-render --list-controls         the controls and the option each maps to\n"
    "  spumora-render --about --info          both, in that order\n"
    "  spumora-render --info --module other/Spumora.so\n"
    "\n"
    "Exit status: 0 done, 2 bad command line, 3 the module cannot be loaded (the message names\n"
    "the file and the problem), 4 the module answered a command with an error.";

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Line breaks as written, so the output is byte for byte the same as on Linux.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  CLI::App app{kDescription, "spumora-render"};
  app.footer(kFooter);
  std::string module_path = minihost::DefaultModulePath();
  app.add_option("--module", module_path,
                 "The effect module to load; by default the one beside this program:\n" + module_path)
      ->option_text("PATH");
  bool about = false, info = false, list_controls = false;
  app.add_flag("--about", about, "Print the effect's about text");
  app.add_flag("--info", info, "Print what the host learns from the module and its global set-up");
  app.add_flag("--list-controls", list_controls,
               "Print the controls the module registers: ranges, defaults, choices, and the\n"
               "option each maps to");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : kUsageError;
  }
  if (!about && !info && !list_controls) {
    std::cerr << "spumora-render: nothing to do; choose --about, --info or --list-controls\n\n"
              << app.help();
    return kUsageError;
  }

  std::unique_ptr<minihost::EffectModule> module;
  try {
    module = minihost::EffectModule::Load(module_path);
  } catch (const minihost::ModuleError& error) {
    std::cerr << "spumora-render: cannot load the module " << error.what() << '\n';
    return kModuleUnusable;
  }
  minihost::Host host(*module);
  // Several reports print in this order, a blank line between them.
  int status = 0;
  bool first = true;
  auto report = [&](bool wanted, int (*print)(minihost::Host&, std::ostream&, std::ostream&)) {
    if (!wanted || status != 0) return;
    if (!first) std::cout << '\n';
    first = false;
    status = print(host, std::cout, std::cerr);
  };
  report(about, PrintAbout);
  report(info, PrintInfo);
  report(list_controls, PrintControls);
  return status;
}
