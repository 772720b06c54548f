#pragma once
// The palette window ("パレット"): the palette's colours as 12 x 12 squares, 14 to a row. A click
// picks an item's colour as the drawing colour, Shift+click stores the drawing colour in the
// item, Ctrl+click cuts the item, and a click after the last item appends the drawing colour.
// It has no context menu and no file commands: the palette is always Preset/palette.dat.
#include "colour/palette.h"
#include "widgets/item_list_window.h"

namespace pnix {

class DrawingColours;

// No context menu, no recent files; 14 columns of 12 x 12 cells, 10 rows at first.
ItemListConfig paletteListConfig();

class PaletteWindow : public ItemListWindow {
    Q_OBJECT
public:
    // `palette` and `colours` are not owned and must outlive the window; without drawing colours
    // only Ctrl+click (cutting) does anything.
    PaletteWindow(PaletteList* palette, DrawingColours* colours, QWidget* parent = nullptr);
    ~PaletteWindow() override;

    PaletteList* palette() const { return m_palette; }
    // A rectangle with a black outline, filled with the item's colour.
    void drawItem(QPainter& painter, const QRect& cell, int index) override;
    // What the pointer shows at a point of the client area with these keys held.
    PaletteCursor cursorAt(const QPoint& clientPoint, Qt::KeyboardModifiers modifiers) const;
    // The frame's greatest height: the palette's rows, at least the first 10 rows.
    int tallest() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void updateCursor(const QPoint& clientPoint, Qt::KeyboardModifiers modifiers);

    PaletteList* m_palette;
    DrawingColours* m_colours;
};

// The page window: sized for its rows, fixed in width, and refreshed whenever the palette changes.
PaletteWindow* makePaletteWindow(PaletteList* palette, DrawingColours* colours, QWidget* parent);

} // namespace pnix
