#include "canvas/brush_cursor.h"

#include <algorithm>
#include <cmath>

namespace pnix {

BrushCursorShape brushCursorShape(int penSize, double zoom, double ratio)
{
    BrushCursorShape shape;
    if (!(ratio >= 1))
        ratio = 1;
    if (!(zoom > 0))
        zoom = 0;
    const double diameter = std::max(penSize, 0) * zoom;
    shape.armLength = int(std::lround(7 * ratio));
    // The ring's outline is drawn three pixels wide (black, white, black): it needs two pixels of
    // room beyond the radius.
    int half = shape.armLength + 1;
    if (diameter >= kMinBrushRingDiameter) {
        shape.radius = diameter / 2;
        shape.crosshair = false;
        half = int(std::ceil(shape.radius)) + 2;
    }
    const int maxHalf = kMaxBrushCursorSide / 2;
    if (half > maxHalf) {
        half = maxHalf;
        shape.clipped = true;
        shape.crosshair = true;
    }
    shape.side = 2 * half + 1;
    shape.hotspot = half;
    return shape;
}

} // namespace pnix
