#pragma once
// The pen's outline cursor drawn from its shape (canvas/brush_cursor.h).
#include "canvas/brush_cursor.h"

#include <QCursor>
#include <QImage>

namespace pnix {

// The shape's picture in device pixels: a one-pixel white ring between two black ones, so that it
// shows on any picture, and the crosshair, white under black, where the shape asks for one.
QImage brushCursorImage(const BrushCursorShape& shape);
// The cursor for a pen of `penSize` pixels at `zoom` device pixels per image pixel on a screen of
// `ratio` device pixels per logical pixel.
QCursor brushCursor(int penSize, double zoom, double ratio);

} // namespace pnix
