// What loading a module needs from the operating system: its property-resource bytes, the
// library and its entry point, and where the running executable lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/pf_interface.h"

namespace minihost {

// The resource bytes of the module at `path`; raises ModuleError when they cannot be read.
std::vector<uint8_t> ReadPropertyResource(const std::string& path);
// Raises ModuleError with the system's reason when the library cannot be loaded.
void* OpenLibrary(const std::string& path);
PF_MainEntryFunc FindEntryPoint(void* library, const std::string& name);  // null when absent
void CloseLibrary(void* library);
std::string ExecutableDirectory();
extern const char* const kModuleFileName;  // the module's file name beside the executable
extern const char kPathSeparator;

}  // namespace minihost
