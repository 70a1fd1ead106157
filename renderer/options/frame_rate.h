// The frame rate as --fps gives it (see spumora::bridge::ParseFrameRate for what it accepts).
// Frame f renders at time f x frame_step in units of 1 / time_scale seconds.
#pragma once

#include <string_view>

#include "bridge/frame_time.h"

namespace render_options {

using FrameRate = spumora::bridge::FrameRate;

// Raises OptionError naming --fps.
FrameRate ParseFrameRate(std::string_view text);

}  // namespace render_options
