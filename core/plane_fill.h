#pragma once
// Fills, copies and queries on one plane, in place (plane_ops.h has the conventions).
#include "core/plane_view.h"
#include "core/rect.h"

#include <cstdint>
#include <optional>

namespace pnix {

// Byte k of every pixel in the rectangle becomes ck, by byte position (not by channel bit).
bool fill(
    PlaneView plane, std::optional<Rect> rect, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, uint8_t c4);
// Transparent white (B = G = R = 255, height and alpha 0) when the plane has colour and alpha,
// all bytes 0 otherwise.
bool clear(PlaneView plane, std::optional<Rect> rect = std::nullopt);
// Copies sourceRect (default: the source's bounds) of a same-mask source so that its top-left
// corner, as given, lands at (x, y); clipped to both planes. The two may be views of the same
// pixels: the result is that of a copy through a temporary.
bool blit(
    PlaneView target, ConstPlaneView source, int x, int y, std::optional<Rect> sourceRect = std::nullopt);
// 255 - v for every byte of every pixel; row padding is left alone.
bool invert(PlaneView plane);
// 255 - v inside the clipped rectangle of a MASK_GREY plane.
bool invertRect(PlaneView plane, Rect rect);
// Fades a MASK_BGR or MASK_GREY plane by a same-size MASK_GREY mask m: colour over white with
// alpha m, grey v * m / 255. An empty mask leaves the plane as it is and succeeds.
bool applyMask(PlaneView plane, ConstPlaneView mask);
// target[targetPos] = source[sourcePos] for every pixel of two planes of equal size.
bool copyByte(PlaneView target, int targetPos, ConstPlaneView source, int sourcePos);
// (B << 16) + (G << 8) + R at (x, y), or -1 outside the plane or without colour.
int32_t pixelColour(ConstPlaneView plane, int x, int y);
// The plane's bounds centred in rect, truncating; an empty plane gives an empty rectangle.
Rect centreIn(ConstPlaneView plane, Rect rect);

} // namespace pnix
