// How the frame is framed: --region, --pixel-aspect, --resolution and --card.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/pf_types.h"

namespace render_options {

// `L,T,R,B` in render pixels, right and bottom exclusive; empty or negative rectangles are
// refused (whether it fits the frame is for the caller, who knows the frame).
PF_Rect ParseRegion(std::string_view text);

// `N/D` or a whole number `N`, both above zero.
PF_RationalScale ParsePixelAspect(std::string_view text);

// full, half, third or quarter: the host's downsample factor 1 to 4.
int32_t ParseResolution(std::string_view text);

struct CardSize {
  int32_t width = 1920;
  int32_t height = 1080;
};
inline constexpr int32_t kMaxCardSide = 30000;

// `WxH`, each side 1 to kMaxCardSide.
CardSize ParseCardSize(std::string_view text);

}  // namespace render_options
