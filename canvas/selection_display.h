#pragma once
// SelectionDisplay: what the canvas knows of the selection plane besides its bytes. It mirrors the
// plane as two regions (pixels above 0 and pixels at 255), answers the active flag, the bounds
// and the hit test from them in constant time, and keeps the two one-bit outline masks the view
// draws the marching outlines from.
//
// The plane stays the document's; every change to it is followed by updateRect over the changed
// rectangle, which costs in proportion to that rectangle (the masks over it grown by one pixel).
// Only an update that empties pixels on the edge of the bounds also scans the per-row extents
// (one pair of integers per row) to find the new bounds.
//
//   display.rebuild(plane);            // a new plane, a new size or a display option changed
//   compositeSelection(...);           // the plane changes inside r
//   display.updateRect(plane, r);
//   if (display.hitTest(x, y)) ...     // the pointer is over the shown selection
#include "core/plane_view.h"
#include "core/rect.h"

#include <cstdint>
#include <vector>

namespace pnix {

// One outline: 1 bit per image pixel, most significant bit first in each byte, rows padded to a
// multiple of 4 bytes, top row first.
struct OutlineMask {
    const uint8_t* bits = nullptr;
    int32_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool isEmpty() const { return bits == nullptr; }
    bool bit(int x, int y) const { return (bits[int64_t(y) * stride + (x >> 3)] >> (7 - (x & 7))) & 1; }
};

// The outline patterns, anchored to image pixels, at animation phase 0..7. The selected outline
// is black where ((x - phase + y) mod 8) < 4 and white elsewhere; the full outline takes the same
// index into white (0..3), dark blue (4, 7) and blue (5, 6).
int outlinePatternIndex(int x, int y, int phase);
bool selectedOutlineBlack(int x, int y, int phase);
uint32_t fullOutlineColour(int x, int y, int phase); // 0x00RRGGBB

class SelectionDisplay {
public:
    // --- display options ("ShowHiSelect", "ShowLowSelect"; both on by default) --------------------
    bool showFull() const { return m_showFull; }
    bool showSelected() const { return m_showSelected; }
    // Sets both options and, when `plane` is given, rebuilds the masks from it. A hidden
    // outline has no mask.
    void setOutlines(bool full, bool selected, ConstPlaneView plane = {});

    // --- keeping up with the plane ------------------------------------------------------------------
    // Everything from the whole plane (sized to it); an empty plane empties everything.
    void rebuild(ConstPlaneView plane);
    // Both regions empty and the masks clear, sized for a plane of w x h (a plane of zeros).
    void clearRegions(int width, int height);
    // The plane changed inside r (clipped to the plane): regions there, masks over r grown by one.
    // The plane must have the size of the last rebuild or clearRegions.
    void updateRect(ConstPlaneView plane, Rect r);

    // --- answers --------------------------------------------------------------------------------
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Some pixel is above 0.
    bool active() const { return m_top < m_bottom; }
    // The box around every pixel above 0 while active; otherwise the whole image.
    Rect bounds() const
    {
        return active() ? Rect { m_left, m_top, m_right, m_bottom } : Rect { 0, 0, m_width, m_height };
    }
    // Inside the selected region when its outline is shown, else inside the full region when
    // that outline is shown, else false (also outside the image).
    bool hitTest(int x, int y) const;
    bool inSelected(int x, int y) const { return inside(x, y) && regionBit(m_selected, x, y); }
    bool inFull(int x, int y) const { return inside(x, y) && regionBit(m_full, x, y); }
    // A selection no shown outline can show: soft values only, with just the full outline shown.
    // The canvas clears it when the action that made it ends.
    bool invisible() const { return active() && m_fullCount == 0 && m_showFull && !m_showSelected; }
    // The masks; empty while that outline is hidden.
    OutlineMask fullOutline() const { return maskOf(m_fullMask); }
    OutlineMask selectedOutline() const { return maskOf(m_selectedMask); }

    // --- animation --------------------------------------------------------------------------------
    int phase() const { return m_phase; }
    // The next phase: 0, 7, 6, ..., 1, 0.
    void tick() { m_phase = (m_phase + 7) & 7; }

private:
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    bool regionBit(const std::vector<uint64_t>& region, int x, int y) const
    {
        return (region[size_t(y) * size_t(m_words) + size_t(x >> 6)] >> (x & 63)) & 1;
    }
    OutlineMask maskOf(const std::vector<uint8_t>& mask) const;
    void resize(int width, int height);
    void updateRegions(ConstPlaneView plane, Rect r);
    void updateMasks(ConstPlaneView plane, Rect r);
    void findBounds();

    bool m_showFull = true;
    bool m_showSelected = true;
    int m_width = 0;
    int m_height = 0;
    int m_words = 0; // 64-bit words per region row
    int m_maskStride = 0; // bytes per mask row
    // Regions: one bit per pixel, least significant bit first.
    std::vector<uint64_t> m_selected;
    std::vector<uint64_t> m_full;
    int64_t m_fullCount = 0;
    // Each row's selected pixels lie in [m_rowLeft, m_rowRight); an empty row has left >= right.
    std::vector<int32_t> m_rowLeft;
    std::vector<int32_t> m_rowRight;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0; // bounds of the selected region
    std::vector<uint8_t> m_fullMask;
    std::vector<uint8_t> m_selectedMask;
    std::vector<uint8_t> m_zeroRow; // the rows outside the plane
    std::vector<uint8_t> m_fullFlags; // one mask row as bytes, before packing
    std::vector<uint8_t> m_selectedFlags;
    int m_phase = 0;
};

} // namespace pnix
