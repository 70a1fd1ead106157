// Loading a module on Windows: the property resource is the module's resource "PIPL" 16000,
// language 1033, read without running the module's code. Paths are UTF-8 text, given to the
// system's wide-character calls so that any name works.
#ifdef _WIN32

#include <windows.h>

#include "minihost/module.h"
#include "minihost/module_library.h"

namespace minihost {

const char* const kModuleFileName = "Spumora.aex";
const char kPathSeparator = '\\';

namespace {

constexpr WORD kResourceLanguage = 1033;
constexpr int kResourceId = 16000;

std::string SystemMessage(DWORD code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer, so it must be released with LocalFree. A length of zero means there is no text for
  // the code, and the number is given instead.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  // Inserts are not expanded; some messages name the file as %1.
  for (size_t at; (at = message.find("%1")) != std::string::npos;)
    message.replace(at, 2, "the file");
  // System messages usually end in a line break, which would split the longer error text they are
  // put into.
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

// Converts in two calls, the first only to learn the length. Empty text returns early because the
// system call treats a zero length as an error. The byte count is passed explicitly, so no
// terminator is counted in the result.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), length);
  return wide;
}

// The reverse of Wide, with the same two calls and the same early return.
std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), length, nullptr,
                      nullptr);
  return utf8;
}

// Releases the mapped module on each way out of ReadPropertyResource, the throwing ones included.
struct DataFile {
  HMODULE module;
  ~DataFile() { FreeLibrary(module); }
};

}  // namespace

std::vector<uint8_t> ReadPropertyResource(const std::string& path) {
  // A module mapped as a data file serves for resources only; its functions cannot be looked up
  // through this handle, which is why OpenLibrary loads the module again.
  HMODULE module = LoadLibraryExW(Wide(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    throw ModuleError("cannot read the module's resources: " + SystemMessage(GetLastError()));
  }
  DataFile file{module};
  HRSRC found = FindResourceExA(module, "PIPL", MAKEINTRESOURCEA(kResourceId), kResourceLanguage);
  if (!found) throw ModuleError("the module has no PIPL resource 16000 in language 1033");
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) throw ModuleError("cannot load the PIPL resource: " + SystemMessage(GetLastError()));
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The bytes are copied because the locked pointer leads into the mapped module, which is
  // released when `file` goes out of scope.
  return std::vector<uint8_t>(bytes, bytes + SizeofResource(module, found));
}

void* OpenLibrary(const std::string& path) {
  HMODULE library = LoadLibraryW(Wide(path).c_str());
  if (!library) throw ModuleError("cannot load the library: " + SystemMessage(GetLastError()));
  return reinterpret_cast<void*>(library);
}

PF_MainEntryFunc FindEntryPoint(void* library, const std::string& name) {
  const FARPROC found = GetProcAddress(static_cast<HMODULE>(library), name.c_str());
  // Through the generic function type, which converts to any other without a warning.
  return reinterpret_cast<PF_MainEntryFunc>(reinterpret_cast<void (*)()>(found));
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::string ExecutableDirectory() {
  std::wstring wide(MAX_PATH, L'\0');
  DWORD length = 0;
  // A result equal to the buffer size means the path was cut short, so the buffer doubles, from
  // 260 to 520 and so on, until the path fits with room to spare. A failure returns 0, which ends
  // the loop with an empty path and so gives ".".
  while ((length = GetModuleFileNameW(nullptr, wide.data(), DWORD(wide.size()))) == wide.size()) {
    wide.resize(wide.size() * 2);
  }
  wide.resize(length);
  const std::string path = Utf8(wide);
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace minihost

#endif
