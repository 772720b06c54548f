#pragma once
// The selection's marching outlines on the canvas, drawn into the viewport's device picture over
// the shaded picture, so that a step of the animation repaints outline pixels and never shades.
//
// At 1:1 each bit of an outline mask is one device pixel in its pattern colour. Magnified, the
// outline runs inside the pixels of a mask along their edges with pixels outside the outlined
// area, one device pixel wide; reduced, a device pixel shows an outline where a pixel under it is
// on one. Patterns are indexed by the device position counted from the image's top-left corner,
// which at 1:1 is the image position: scrolling never shifts them. The selected outline is drawn
// first, the full outline over it.
#include "canvas/selection_display.h"
#include "canvas/view_transform.h"
#include "core/rect.h"

#include <QImage>
#include <vector>

namespace pnix {

// Where and how the outlines are drawn: `offset` (image pixels) moves them for the feedback of a
// selection being dragged, which inverts the picture under them instead of using the patterns.
struct OutlineStyle {
    Point offset;
    bool inverted = false;
};

// Paints the outlines of `display` into the device rectangle `area` of `screen`, the viewport's
// 32-bit picture in device pixels placed by `view`.
void drawSelectionOutlines(QImage& screen, const Rect& area, const ViewTransform& view,
    const SelectionDisplay& display, OutlineStyle style = {});

// The device rectangles an animation step repaints: the tiles of the viewport with outline pixels
// in them. Built when asked after the selection or the view changed.
class OutlineTiles {
public:
    static constexpr int kTile = 32; // device pixels
    void invalidate() { m_valid = false; }
    const std::vector<Rect>& tiles(const ViewTransform& view, const SelectionDisplay& display);

private:
    struct Key {
        Point origin;
        double zoom = 0;
        int width = 0, height = 0;
        bool operator==(const Key&) const = default;
    };
    bool m_valid = false;
    Key m_key;
    std::vector<Rect> m_tiles;
};

} // namespace pnix
