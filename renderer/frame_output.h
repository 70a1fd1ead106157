// Turning the effect's output world into the frame's files: the requested rectangle of the frame,
// laid over the chosen background, written in the output's format.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "minihost/world.h"
#include "renderer/clip_output.h"
#include "renderer/render_plan.h"

// `rendered` is changed (the background is laid into it when it already is the wanted
// rectangle). Returns the path of the image written (or of the raw file when there is no image).
// A clip output takes the frame through `clip`, waiting while it is too far ahead of the encoder
// unless `halted`. Throws RenderFailure with kExitOutputUnwritable.
std::string WriteFrame(const RenderPlan& plan, int32_t frame, minihost::World& rendered,
                       const minihost::World& layer, ClipOutput* clip,
                       const std::function<bool()>& halted);
