#include "colour/ui/colour_cursors.h"

#include <QPainter>

namespace pnix {
namespace {

constexpr int kSize = 32;
constexpr QPoint kCrossCentre(15, 15);

// A cross whose arms stop short of the centre, so the pixel being picked stays visible; white
// under black, so it shows on any colour.
void drawCross(QPainter& p)
{
    const int c = kCrossCentre.x();
    const QLine arms[] = { QLine(c, 1, c, c - 4), QLine(c, c + 4, c, kSize - 3), QLine(1, c, c - 4, c),
        QLine(c + 4, c, kSize - 3, c) };
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap));
    for (const QLine& arm : arms)
        p.drawLine(arm);
    p.setPen(QPen(Qt::black, 1));
    for (const QLine& arm : arms)
        p.drawLine(arm);
}

// The mark of mixing: a square half black, half white, below right of the cross.
void drawMixMark(QPainter& p)
{
    const QRect box(20, 20, 10, 10);
    p.fillRect(box, Qt::white);
    p.fillRect(QRect(box.left(), box.top(), box.width() / 2, box.height()), Qt::black);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(box.adjusted(0, 0, -1, -1));
}

// A swatch with a plus sign in a white disc at its lower right.
void drawAddMark(QPainter& p)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(128, 128, 128));
    p.drawRect(QRect(0, 0, 14, 14));
    p.setBrush(Qt::white);
    p.drawEllipse(QRect(11, 11, 14, 14));
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(18, 14, 18, 22);
    p.drawLine(14, 18, 22, 18);
}

} // namespace

QPixmap colourCursorPicture(ColourCursor which)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    switch (which) {
    case ColourCursor::Pick:
        drawCross(p);
        break;
    case ColourCursor::PickMix:
        drawCross(p);
        drawMixMark(p);
        break;
    case ColourCursor::Add:
        drawAddMark(p);
        break;
    }
    return pixmap;
}

QCursor colourCursor(ColourCursor which)
{
    const QPoint hotSpot = which == ColourCursor::Add ? QPoint(0, 0) : kCrossCentre;
    return QCursor(colourCursorPicture(which), hotSpot.x(), hotSpot.y());
}

QCursor pickingCursor(Qt::KeyboardModifiers modifiers)
{
    return colourCursor(modifiers & Qt::ControlModifier ? ColourCursor::PickMix : ColourCursor::Pick);
}

} // namespace pnix
