#pragma once
// Texture preparation and previews (plane_ops.h has the conventions). tintTexture and
// raiseHeights write in place into a plane of the same size and mask as their source (callers
// first make the target a sharing copy of the source); tile and scaleToFit build a new image in
// the target, which may be the source itself.
#include "core/channel_image.h"

#include <cstdint>
#include <optional>

namespace pnix {

// kind 0: nothing; 1: tint; 2: paint the transparent parts; 3: both.
//   tint: m = min(B, G, R); v = v + m * a / 255 - m with a the matching component of colourA.
//   paint: u = source alpha; c = colourB when also tinting, else colourA;
//          v = (v * u + c * (255 - u)) / 255, and the target's alpha becomes 255.
// B, G, R are read from the source and written to the target; the height stays. A source
// without alpha counts as opaque.
bool tintTexture(PlaneView target, ConstPlaneView source, int kind, uint32_t colourA, uint32_t colourB);
// e = the largest source height, taken as 0 when base + e <= 255; height = base + (255 - base) *
// h / e when e > 0, else base + h. base is 0..255.
bool raiseHeights(PlaneView target, ConstPlaneView source, int base);
// A new width x height image of the source's mask with the source repeated: output (x, y) =
// source((x + ox) mod sw, (y + oy) mod sh) with an origin, else centred with qx = (width - sw) / 2,
// qy = (height - sh) / 2 truncated toward zero in place of -ox, -oy; mod is non-negative.
bool tile(ChannelImage& target, const ChannelImage& source, int width, int height,
    std::optional<Point> origin = std::nullopt);
// Nearest-neighbour preview within maxWidth x maxHeight (keeping the source's proportions when
// asked; a side that rounds to 0 becomes 1). When no reduction is needed the target shares the
// source and the scale is 1.0; otherwise the scale is w / sw.
bool scaleToFit(ChannelImage& target, const ChannelImage& source, int maxWidth, int maxHeight, bool keepRatio,
    double* scale = nullptr);

} // namespace pnix
