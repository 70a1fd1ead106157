// Loading a module on Linux: the property resource is the .pipl file beside the shared object.
#ifndef _WIN32

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "minihost/module.h"
#include "minihost/module_library.h"

namespace minihost {

const char* const kModuleFileName = "Spumora.so";
const char kPathSeparator = '/';

namespace {

// Only a dot after the last slash starts an extension: "/a/Spumora.so" gives "/a/Spumora.pipl",
// while "/a.b/mod" gives "/a.b/mod.pipl" instead of being cut inside the folder name.
std::string ResourcePathOf(const std::string& module_path) {
  const size_t slash = module_path.rfind('/');
  const size_t dot = module_path.rfind('.');
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_extension ? module_path.substr(0, dot) : module_path) + ".pipl";
}

}  // namespace

std::vector<uint8_t> ReadPropertyResource(const std::string& path) {
  const std::string resource = ResourcePathOf(path);
  std::ifstream file(resource, std::ios::binary);
  if (!file) {
    throw ModuleError("cannot read the property resource " + resource + ": " +
                      std::strerror(errno));
  }
  // Stream-buffer iterators take raw bytes without skipping white space. An empty file gives an
  // empty vector, which ParsePipl then refuses as truncated.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

void* OpenLibrary(const std::string& path) {
  // RTLD_NOW binds functions at load, so an unresolved one is reported here and not at its first
  // call. RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded later.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) throw ModuleError(std::string("cannot load the library: ") + dlerror());
  return library;
}

PF_MainEntryFunc FindEntryPoint(void* library, const std::string& name) {
  return reinterpret_cast<PF_MainEntryFunc>(dlsym(library, name.c_str()));
}

void CloseLibrary(void* library) { dlclose(library); }

std::string ExecutableDirectory() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0) return ".";
  // readlink writes no terminating zero, so its return value is the only mark of where the path
  // ends.
  path.resize(size_t(length));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace minihost

#endif
