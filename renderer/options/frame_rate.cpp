/*
 * Delegates to the bridge's parser and turns its FrameRateError into an OptionError that names
 * --fps.
 */
#include "renderer/options/frame_rate.h"

#include "renderer/options/option_error.h"

namespace render_options {

FrameRate ParseFrameRate(std::string_view text) {
  try {
    return spumora::bridge::ParseFrameRate(text);
  } catch (const spumora::bridge::FrameRateError& e) {
    throw OptionError("--fps", e.value, e.problem);
  }
}

}  // namespace render_options
