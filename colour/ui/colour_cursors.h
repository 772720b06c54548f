#pragma once
// The cursors of the colour windows and the palette, drawn here in code: picking a colour, picking
// with Ctrl held (the picked colour is mixed into the drawing colour a tenth of the way), and
// adding the drawing colour to the palette.
#include <QCursor>
#include <QPixmap>

namespace pnix {

enum class ColourCursor {
    Pick, // a cross with an open centre: the pixel under it becomes the drawing colour
    PickMix, // the cross with a half-filled square: mixes the pixel into the drawing colour
    Add, // a swatch with a plus sign: appends or replaces a palette item
};

// The 32 x 32 picture of a cursor, transparent around the drawing.
QPixmap colourCursorPicture(ColourCursor which);
// The cursor with its hot spot (the centre of the cross; the swatch's top-left corner).
QCursor colourCursor(ColourCursor which);
// Pick or PickMix by whether Ctrl is held.
QCursor pickingCursor(Qt::KeyboardModifiers modifiers);

} // namespace pnix
