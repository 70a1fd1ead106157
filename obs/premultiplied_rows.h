// OBS's pictures hold premultiplied colour (its image sources premultiply on load and its scenes
// lay sources over each other as premultiplied), while the effect takes and gives straight alpha,
// as every other front end hands it. 8-bit RGBA rows, rounded to the nearest value; a fully
// transparent pixel is black either way.
#pragma once

#include "bridge/pixel_rows.h"

namespace spumora::obs {

// `from` (premultiplied) into `to` (straight), both RGBA 8-bit of one size.
void UnpremultiplyInto(const bridge::PixelView& from, const bridge::PixelView& to);
// In place, straight to premultiplied.
void Premultiply(const bridge::PixelView& pixels);

}  // namespace spumora::obs
