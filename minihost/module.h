// Loading an effect module as a host scans a plug-in: its property resource first (the PIPL
// resource of a Windows module, the .pipl file beside a Linux one; one parser for both), then
// the entry point it names.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/pf_interface.h"

namespace minihost {

struct PiplInfo {
  std::string kind;  // "eFKT" for an effect
  std::string name;
  std::string category;
  std::string entry_point;  // from the "8664" property
  uint16_t pipl_version_major = 0, pipl_version_minor = 0;
  uint16_t spec_version_major = 0, spec_version_minor = 0;
  uint32_t effect_version = 0;
  uint16_t info_flags = 0;
  uint32_t out_flags = 0;
  uint32_t out_flags2 = 0;
  std::string match_name;
  uint32_t reserved_info = 0;
};

// Raised for a module that cannot be used; the message names the file and what is wrong.
struct ModuleError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Decodes property-resource bytes; raises ModuleError when they are malformed.
PiplInfo ParsePipl(const std::vector<uint8_t>& bytes);

class EffectModule {
 public:
  // Raises ModuleError when the module or its resource cannot be read, the resource is
  // malformed, the kind is not an effect, or the entry point cannot be resolved.
  static std::unique_ptr<EffectModule> Load(const std::string& path);
  // A module whose entry point is a function of this process, for tests of the host itself
  // (an effect that misbehaves on purpose). `pipl` stands for its resource.
  static std::unique_ptr<EffectModule> FromEntry(PF_MainEntryFunc entry, PiplInfo pipl);
  ~EffectModule();
  EffectModule(const EffectModule&) = delete;
  EffectModule& operator=(const EffectModule&) = delete;

  const std::string& path() const { return path_; }
  const PiplInfo& pipl() const { return pipl_; }
  PF_MainEntryFunc main_entry() const { return main_entry_; }

 private:
  EffectModule() = default;
  std::string path_;
  PiplInfo pipl_;
  void* library_ = nullptr;
  PF_MainEntryFunc main_entry_ = nullptr;
};

// The default module beside the running executable: Spumora.so on Linux, Spumora.aex on Windows.
std::string DefaultModulePath();

}  // namespace minihost
