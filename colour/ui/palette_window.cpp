/*
 * Shows a palette as a grid of colour squares and turns left clicks on it into palette edits. Each
 * click, with the Shift and Ctrl keys held, is mapped to a `PaletteGesture` and applied to the
 * palette and the drawing colours. The pointer's picture follows the cell under it and the keys
 * held, and it is updated on moves, presses and key changes. `makePaletteWindow` fixes the
 * window's width, sizes it for 10 rows, and listens to the palette so that changes made elsewhere
 * redraw and resize it.
 */
#include "colour/ui/palette_window.h"

#include "colour/ui/colour_cursors.h"
#include "paint/drawing_colours.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>

namespace pnix {

ItemListConfig paletteListConfig()
{
    ItemListConfig c;
    c.hasContextMenu = false;
    c.hasFileCommands = false;
    c.subFolder = "Preset";
    c.grid = { 14, 12, 12, 3 };
    c.initialRows = 10;
    return c;
}

PaletteWindow::PaletteWindow(PaletteList* palette, DrawingColours* colours, QWidget* parent)
    : ItemListWindow(palette, paletteListConfig(), nullptr, parent)
    , m_palette(palette)
    , m_colours(colours)
{
}

PaletteWindow::~PaletteWindow() = default;

void PaletteWindow::drawItem(QPainter& p, const QRect& cell, int index)
{
    if (!m_palette || index < 0 || index >= m_palette->count())
        return;
    // Colours are packed with red in the low byte, green in bits 8 to 15 and blue in bits 16 to
    // 23, so 0xFF0000 fills blue.
    const uint32_t c = m_palette->colour(index);
    p.save();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
    // The outline covers the cell and the first pixel of its right and bottom neighbours, so
    // neighbouring squares share one line.
    p.drawRect(QRect(cell.left(), cell.top(), grid().cellWidth, grid().cellHeight));
    p.restore();
}

PaletteCursor PaletteWindow::cursorAt(const QPoint& clientPoint, Qt::KeyboardModifiers m) const
{
    return paletteCursor(
        hitTest(clientPoint), itemCount(), m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier));
}

void PaletteWindow::mousePressEvent(QMouseEvent* event)
{
    // Right and middle clicks, and every click when there is no palette, go straight to
    // `ScrollPane`, which bypasses any press handling in `ItemListWindow`.
    if (event->button() != Qt::LeftButton || !m_palette) {
        ScrollPane::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const Qt::KeyboardModifiers m = event->modifiers();
    // A point in the margin or past the last row gives an index that `paletteGesture` turns into
    // no edit.
    const int i = hitTest(at);
    const PaletteGesture gesture
        = paletteGesture(i, itemCount(), m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier));
    bool changed = false;
    if (m_colours) {
        changed = applyPaletteGesture(*m_palette, *m_colours, gesture, i);
    } else if (gesture == PaletteGesture::Remove) {
        m_palette->removeItem(i);
        changed = true;
    }
    if (changed)
        refresh();
    // Run after the edit because the item count may have changed, so the cell under the pointer
    // can change from Add to Pick.
    updateCursor(at, m);
}

void PaletteWindow::mouseMoveEvent(QMouseEvent* event)
{
    updateCursor(event->position().toPoint(), event->modifiers());
}

void PaletteWindow::keyPressEvent(QKeyEvent* event)
{
    // Pressing or releasing a modifier changes the gesture without moving the mouse, so the
    // pointer's position is read from the global cursor.
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control)
        updateCursor(viewport()->mapFromGlobal(QCursor::pos()), event->modifiers());
    ScrollPane::keyPressEvent(event);
}

void PaletteWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control)
        updateCursor(viewport()->mapFromGlobal(QCursor::pos()), event->modifiers());
    ScrollPane::keyReleaseEvent(event);
}

void PaletteWindow::updateCursor(const QPoint& clientPoint, Qt::KeyboardModifiers m)
{
    // Outside the viewport the cursor is left as it was.
    if (!viewport()->rect().contains(clientPoint))
        return;
    switch (cursorAt(clientPoint, m)) {
    case PaletteCursor::Pick:
        viewport()->setCursor(colourCursor(ColourCursor::Pick));
        break;
    case PaletteCursor::PickCtrl:
        viewport()->setCursor(colourCursor(ColourCursor::PickMix));
        break;
    case PaletteCursor::Add:
        viewport()->setCursor(colourCursor(ColourCursor::Add));
        break;
    case PaletteCursor::Default:
        viewport()->unsetCursor();
        break;
    }
}

// The frame may grow to the palette's rows, and always to the first size of 10 rows.
int PaletteWindow::tallest() const
{
    return std::max(maximumHeight(), initialSize(paletteListConfig().initialRows).height());
}

PaletteWindow* makePaletteWindow(PaletteList* palette, DrawingColours* colours, QWidget* parent)
{
    auto* window = new PaletteWindow(palette, colours, parent);
    // Equal minimum and maximum widths fix the width, while the height may shrink to zero.
    window->setMinimumSize(window->fixedWidth(), 0);
    window->setMaximumSize(window->fixedWidth(), window->tallest());
    window->resize(window->initialSize(paletteListConfig().initialRows));
    // The palette's listener can outlive the window, and once the window is deleted the guard is
    // null, so the callback does nothing.
    QPointer<PaletteWindow> guard(window);
    if (palette) {
        palette->addListener([guard] {
            if (guard) {
                guard->refresh();
                // The row count may have changed, so the height limit is worked out again.
                guard->setMaximumHeight(guard->tallest());
            }
        });
    }
    return window;
}

} // namespace pnix
