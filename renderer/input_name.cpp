#include "renderer/input_name.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "imageio/utf8_path.h"
#include "renderer/exit_status.h"

namespace {

// The protocol a name starts with as FFmpeg finds one: letters, digits and "+-.," up to a colon,
// longer than a drive letter. Empty when there is none.
std::string ProtocolOf(const std::string& name) {
  const size_t colon = name.find(':');
  if (colon == std::string::npos || colon < 2) return {};
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) return {};
  std::string protocol;
  for (size_t i = 0; i < colon; ++i) {
    const char c = name[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.' &&
        c != ',')
      return {};
    protocol += char(std::tolower(static_cast<unsigned char>(c)));
  }
  return protocol;
}

}  // namespace

std::string LocalInputName(const std::string& input) {
  std::error_code error;
  if (input.empty() || std::filesystem::exists(imageio::PathFromUtf8(input), error)) return input;
  const std::string protocol = ProtocolOf(input);
  if (protocol.empty()) return input;
  if (protocol == "file") return input.substr(input.find(':') + 1);
  throw RenderFailure(kExitUsage, "--input: '" + input + "' is not a local file but a '" +
                                      protocol +
                                      ":' address; spumora-render reads local files and standard "
                                      "input (-i -) only, so give the file's path");
}
