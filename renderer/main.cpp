// spumora-render: renders the Spumora effect over images from the command line, driving the
// effect module through the stand-in host; also reports what the host learns from the module.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "bridge/controls.h"
#include "bridge/effect_driver.h"
#include "minihost/host.h"
#include "minihost/module.h"
#include "minihost/module_library.h"
#include "renderer/clip_report.h"
#include "renderer/command_line.h"
#include "renderer/contact_sheet.h"
#include "renderer/exit_status.h"
#include "renderer/info_commands.h"
#include "renderer/input_name.h"
#include "renderer/install_check.h"
#include "renderer/interrupt.h"
#include "renderer/options/count_option.h"
#include "renderer/options/option_error.h"
#include "renderer/render_command.h"
#include "renderer/render_plan.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>
#endif

using spumora::bridge::ControlSpec;

namespace {

constexpr int kUnexpectedFailure = 1;

// The module, its host and the one instance every frame renders against. The instance is made
// before the command line is parsed: its registered controls are the control options.
struct LoadedEffect {
  std::unique_ptr<minihost::EffectModule> module;
  std::unique_ptr<minihost::Host> host;
  std::unique_ptr<minihost::Instance> instance;
  std::string load_error;
  std::vector<PF_ParamDef> registered;
  std::vector<ControlSpec> controls;
};

LoadedEffect LoadEffect(const std::string& path) {
  LoadedEffect effect;
  try {
    effect.module = minihost::EffectModule::Load(path);
  } catch (const minihost::ModuleError& error) {
    effect.load_error = error.what();
    return effect;
  }
  effect.host = std::make_unique<minihost::Host>(*effect.module);
  effect.instance = std::make_unique<minihost::Instance>(*effect.host);
  if (effect.instance->params_setup_result() == PF_Err_NONE) {
    // The look controls follow the registered ones: this host lends them through its look suite.
    effect.controls = spumora::bridge::ControlsWithLooks(effect.instance->registered());
    effect.registered = spumora::bridge::DefinitionsWithLooks(effect.instance->registered());
  }
  return effect;
}

void CheckInstanceReady(const minihost::Instance& instance) {
  const auto check = [](const char* command, PF_Err result) {
    if (result != PF_Err_NONE) {
      throw RenderFailure(kExitEffectFailed, spumora::bridge::AnswerText(command, result));
    }
  };
  check("parameter set-up", instance.params_setup_result());
  check("sequence set-up", instance.sequence_setup_result());
}

ContactSheetLayout ContactSheetLayoutOf(const CommandLine& line) {
  ContactSheetLayout layout;
  layout.columns =
      render_options::ParseCount("--columns", line.sheet_columns, 1, 1000, "thumbnails a row");
  layout.thumb_width =
      render_options::ParseCount("--thumb-width", line.sheet_thumb_width, 1, 30000, "pixels");
  return layout;
}

// The reports asked for, in a fixed order with a blank line between them; 0 or the first failure.
int PrintReports(const CommandLine& line, minihost::Host& host) {
  int status = 0;
  bool first = true;
  const auto report = [&](bool wanted,
                          int (*print)(minihost::Host&, std::ostream&, std::ostream&)) {
    if (!wanted || status != 0) return;
    if (!first) std::cout << '\n';
    first = false;
    status = print(host, std::cout, std::cerr);
  };
  report(line.about, PrintAbout);
  report(line.info, PrintInfo);
  report(line.list_controls, PrintControls);
  if (status == 0 && (line.list_streams || (line.info && IsClipInput(line.input)))) {
    if (!first) std::cout << '\n';
    PrintClipStreams(line.input, VideoStreamOf(line), std::cout);
  }
  return status;
}

int UsageError(const std::string& message) {
  std::cerr << "spumora-render: " << message << "\n(see spumora-render --help)\n";
  return kExitUsage;
}

int Run(int argc, char** argv) {
  CommandLine line;
  line.module_path = ModulePathOf(argc, argv, minihost::DefaultModulePath());
  LoadedEffect effect = LoadEffect(line.module_path);

  CLI::App app{"", "spumora-render"};
  DefineCommandLine(app, line, effect.controls, effect.registered);
  app.set_version_flag("--version", std::string("spumora-render ") + SPUMORA_VERSION,
                       "Print the program's version\ne.g. --version");
  if (!effect.module) {
    // The control options come from the module; without it they cannot be checked, and the
    // module's own problem is what to report.
    app.allow_extras();
    app.footer(app.get_footer() + "\n\nThe control options are missing: cannot load the module " +
               effect.load_error);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help
    return UsageError(ParseErrorText(app, error));
  }
  if (const std::optional<std::string> mistake = CommandLineMistake(app))
    return UsageError(*mistake);

  line.input = LocalInputName(line.input);

  if (!line.contact_sheet.empty()) {
    // A stop signal ends the sheet cleanly rather than in the middle of its write.
    InstallInterruptHandler();
    WriteContactSheet(line.contact_sheet, line.sheet_images, ContactSheetLayoutOf(line));
    return kExitDone;
  }
  if (!effect.module)
    throw RenderFailure(kExitInputUnreadable, "cannot load the module " + effect.load_error);
  if (line.check_install) {
    const bool all_work =
        install_check::CheckInstall(install_check::StandardPlaces(minihost::ExecutableDirectory()),
                                    install_check::ThisRelease(), *effect.host, std::cout);
    return all_work ? kExitDone : kExitInputUnreadable;
  }
  const bool reports = line.about || line.info || line.list_controls || line.list_streams;
  if (reports && IsStandardStream(line.output)) {
    throw render_options::OptionError(
        "--output", line.output,
        "is standard output, where --about, --info and --list-controls print; write the frame to "
        "a file");
  }
  if (reports) {
    const int status = PrintReports(line, *effect.host);
    if (status != 0 || (line.output.empty() && line.raw_output.empty())) return status;
  }
  CheckInstanceReady(*effect.instance);
  const RenderPlan plan = PlanRender(line, effect.controls, effect.registered);
  RunRender(*effect.host, plan);
  return kExitDone;
}

#ifdef _WIN32
// The arguments as the system holds them, UTF-16, made UTF-8 like every other text of the
// program: the narrow arguments Windows hands a C program are in its code page, which cannot
// hold most names.
std::vector<std::string> Utf8Arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide && i < count; ++i) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string argument(size_t(std::max(length, 1)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), length, nullptr, nullptr);
    argument.pop_back();
    arguments.push_back(std::move(argument));
  }
  LocalFree(wide);
  return arguments;
}
#endif

#ifdef _WIN32
// A fault on any thread ends the program with a line naming it and a failure status: left to
// itself, a fault Wine hands its debugger ends the process with status 0, frames missing.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS* fault) {
  char line[160];
  const int length = std::snprintf(
      line, sizeof line,
      "spumora-render: stopped by exception 0x%08lX at %p; frames in flight were not written\n",
      static_cast<unsigned long>(fault->ExceptionRecord->ExceptionCode),
      fault->ExceptionRecord->ExceptionAddress);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, DWORD(std::max(length, 0)), &written, nullptr);
  TerminateProcess(GetCurrentProcess(), kUnexpectedFailure);
  return EXCEPTION_EXECUTE_HANDLER;
}
#endif

int RunWithSystemArguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::vector<std::string> arguments = Utf8Arguments();
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return Run(int(arguments.size()), pointers.data());
#else
  return Run(argc, argv);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Line breaks as written, so the output is byte for byte the same as on Linux.
  _setmode(_fileno(stdout), _O_BINARY);
  SetUnhandledExceptionFilter(EndOnFault);
#endif
  try {
    return RunWithSystemArguments(argc, argv);
  } catch (const RenderFailure& failure) {
    std::cerr << "spumora-render: " << failure.what() << '\n';
    return failure.status;
  } catch (const render_options::OptionError& error) {
    std::cerr << "spumora-render: " << error.what() << "\n(see spumora-render --help)\n";
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    std::cerr << "spumora-render: out of memory\n";
    return kUnexpectedFailure;
  } catch (const std::exception& error) {
    std::cerr << "spumora-render: " << error.what() << '\n';
    return kUnexpectedFailure;
  }
}
