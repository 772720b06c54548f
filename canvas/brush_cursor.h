#pragma once
// The pen's outline as the pointer over the canvas: how large the ring is on screen, when the pen
// is too small to outline and a crosshair stands for it, and the square picture that holds them.
// The canvas window draws the picture; everything it measures is decided here.
namespace pnix {

// X servers refuse larger cursors (often 64 or 256 pixels at most); beyond it the ring is clipped
// by the picture's edges and the crosshair marks the centre.
inline constexpr int kMaxBrushCursorSide = 255;
// Rings narrower than this (device pixels) are lost in their own outline: a crosshair instead.
inline constexpr double kMinBrushRingDiameter = 4;

struct BrushCursorShape {
    double radius = 0; // of the ring, device pixels; 0 when there is no ring
    bool crosshair = true; // the pen is too small to outline or its ring is clipped
    bool clipped = false; // the ring runs past the picture's edges
    int armLength = 0; // each crosshair arm, device pixels from the centre
    int side = 0; // the square picture, device pixels; odd, so that the centre is a pixel
    int hotspot = 0; // the centre pixel, both axes, device pixels from the top left
};

// `zoom` is device pixels per image pixel, so the ring's radius is penSize * zoom / 2 whatever the
// device pixel ratio; the ratio sizes the crosshair, which keeps its size in logical pixels.
BrushCursorShape brushCursorShape(int penSize, double zoom, double ratio);

} // namespace pnix
