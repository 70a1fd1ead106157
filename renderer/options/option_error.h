// The one failure of the option parsers: a message naming the option, the value given and what
// would have been accepted. The program reports it as a usage error.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace render_options {

struct OptionError : std::runtime_error {
  OptionError(std::string_view option, std::string_view value, std::string_view problem)
      : std::runtime_error(std::string(option) + ": '" + std::string(value) + "' " +
                           std::string(problem)) {}
};

}  // namespace render_options
