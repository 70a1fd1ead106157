// Loading an effect module: its resource is read and checked before its code is loaded, and the
// entry point is the one the resource names.
#include "minihost/module.h"

#include <filesystem>

#include "minihost/module_library.h"

namespace minihost {
namespace {

constexpr const char* kEffectKind = "eFKT";

// Module paths are UTF-8 text; a narrow string would be read in Windows' code page.
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

}  // namespace

std::unique_ptr<EffectModule> EffectModule::Load(const std::string& path) {
  std::unique_ptr<EffectModule> module(new EffectModule);
  module->path_ = path;
  try {
    std::error_code error;
    if (!std::filesystem::is_regular_file(PathOf(path), error)) throw ModuleError("no such file");
    module->pipl_ = ParsePipl(ReadPropertyResource(path));
    if (module->pipl_.kind != kEffectKind) {
      throw ModuleError("not an effect: its kind is \"" + module->pipl_.kind + "\", not \"" +
                        kEffectKind + "\"");
    }
    if (module->pipl_.entry_point.empty()) {
      throw ModuleError("its property resource names no entry point (property '8664')");
    }
    module->library_ = OpenLibrary(path);
    module->main_entry_ = FindEntryPoint(module->library_, module->pipl_.entry_point);
    if (!module->main_entry_) {
      throw ModuleError("it exports no entry point named \"" + module->pipl_.entry_point + "\"");
    }
  } catch (const ModuleError& error) {
    throw ModuleError(path + ": " + error.what());
  }
  return module;
}

std::unique_ptr<EffectModule> EffectModule::FromEntry(PF_MainEntryFunc entry, PiplInfo pipl) {
  std::unique_ptr<EffectModule> module(new EffectModule);
  module->path_ = "(in-process entry point)";
  module->pipl_ = std::move(pipl);
  module->main_entry_ = entry;
  return module;
}

EffectModule::~EffectModule() {
  if (library_) CloseLibrary(library_);
}

// Beside the program (a build tree, the Windows folder), else where an installed program's module
// is: the module folder relative to the program's own (/usr/bin/../lib/spumora).
std::string DefaultModulePath() {
  const std::string beside = ExecutableDirectory() + kPathSeparator + kModuleFileName;
#ifdef SPUMORA_MODULEDIR_FROM_BINDIR
  std::error_code error;
  if (!std::filesystem::exists(PathOf(beside), error)) {
    const std::filesystem::path installed =
        (PathOf(ExecutableDirectory()) / SPUMORA_MODULEDIR_FROM_BINDIR / kModuleFileName)
            .lexically_normal();
    if (std::filesystem::exists(installed, error)) return installed.string();
  }
#endif
  return beside;
}

}  // namespace minihost
