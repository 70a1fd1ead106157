// The CPU frames libobs hands a filter of an asynchronous source (a camera, a media file), in
// their own format, converted once into the straight 8-bit RGBA the effect takes. YUV is turned
// into RGB with the frame's own matrix and range, as libobs's shaders do: each of Y, U and V in
// [0, 1] clamped to the frame's range, then RGB = matrix x (Y, U, V, 1), clamped to [0, 1] and
// rounded to 8 bits. Formats other than those below are left to the GPU path.
#pragma once

#include <cstdint>
#include <vector>

struct obs_source_frame;

namespace spumora::obs {

// Whether a frame of this format converts here: RGBA, BGRA, BGRX, the planar I420, I422 and I444
// and their forms with alpha (I40A, I42A, YUVA), NV12, YUY2 and UYVY.
bool ConvertsOnTheCpu(const obs_source_frame& frame);
// The frame's pixels top row first (a flipped frame turned upright) into `rgba`, width x height
// x 4 bytes; false (and `rgba` untouched) for a format ConvertsOnTheCpu refuses or a frame
// without pixels.
bool ConvertFrame(const obs_source_frame& frame, std::vector<uint8_t>& rgba);

}  // namespace spumora::obs
