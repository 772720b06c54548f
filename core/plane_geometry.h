#pragma once
// Mirrors and shifts of one plane, in place (plane_ops.h has the conventions).
#include "core/plane_view.h"
#include "core/rect.h"

#include <optional>

namespace pnix {

// Swaps pixel (left + j, y) with (right - 1 - j, y) for j < width / 2 inside the rectangle; an
// odd middle column stays.
bool mirrorHorizontal(PlaneView plane, std::optional<Rect> rect = std::nullopt);
// Swaps row top + i of the rectangle with row bottom - 1 - i for i < height / 2.
bool mirrorVertical(PlaneView plane, std::optional<Rect> rect = std::nullopt);
// Moves every pixel (x, y) to (x + dx, y + dy) and clears (plane_fill.h) the uncovered strips.
bool scroll(PlaneView plane, int dx, int dy);
// Cyclic shift: new(x, y) = old((x + dx) mod width, (y + dy) mod height). A shift of the whole
// width or height (or more) clears the plane. Needs one temporary of the shorter part; when it
// cannot be had the plane is unchanged and the result false.
bool rotateWrap(PlaneView plane, int dx, int dy);

} // namespace pnix
