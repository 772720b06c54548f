#pragma once
// Filled shapes for the stroke mask: polygons, flattened paths, ellipses and rectangles are
// filled with 255 into a one-byte-per-pixel plane (the MASK_GREY stroke-mask layout), clipped to
// it. A pixel is covered when its centre (x + ½, y + ½) lies inside the shape, decided in exact
// integer arithmetic so that every machine covers the same pixels.
//
// Each function returns the bounding rectangle of the pixels it filled (empty when none).
#include "core/plane_view.h"
#include "core/rect.h"
#include "paths/path_geometry.h"

#include <span>

namespace pnix {

enum class FillRule {
    EvenOdd, // the path fill's rule, and ours for lassos and polygons
    Winding, // non-zero winding number
};

// Polygon vertices are rounded to 1/kFillSubpixel pixel (halves away from zero) after being
// clamped to ±kFillCoordinateLimit pixels; everything after that is integer arithmetic.
inline constexpr int kFillSubpixel = 256;
inline constexpr double kFillCoordinateLimit = 1 << 20;

// Fills the polygons (each implicitly closed; fewer than two vertices cover nothing) as one
// shape under `rule`. A centre exactly on an edge: edges are half-open in y (the upper end
// counts), and a centre on a crossing counts as right of it, so a polygon with corners on pixel
// edges covers exactly the pixels of the matching rectangle.
Rect fillPolygons(PlaneView mask, std::span<const Polyline> polygons, FillRule rule);

// Fills rectangle r (right and bottom exclusive).
Rect fillRectangle(PlaneView mask, Rect r);

// Fills the ellipse inscribed in r (right and bottom exclusive): pixel (x, y) is covered when
// (2x + 1 − (l + r))²·h² + (2y + 1 − (t + b))²·w² ≤ w²·h², with w, h the width and height.
// Edges are clamped to ±kFillCoordinateLimit pixels.
Rect fillEllipse(PlaneView mask, Rect r);

// The path fill ("パスの塗りつぶし"): closes the last sub-path of the outer level, then fills
// the outlines of all sub-paths at every level even-odd. False after a subdivision overflow
// (61264 shown; nothing filled, the sub-path still closed).
bool fillPathRegion(PathSet& set, const MapRect& frame, PlaneView mask, Rect* filled = nullptr);

} // namespace pnix
